// Test tools' view of what an X screen shows: rectangles of the root window read many times a
// second. One shared-memory image of the whole screen is made once and each read copies only
// the rectangle asked for into its top left corner (no copy over the socket); a server without
// the shared-memory extension is read with XGetImage instead.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class ScreenReader {
 public:
  ScreenReader(Display* display, Window root) : display_(display), root_(root) {
    const int screen = DefaultScreen(display);
    screen_width_ = DisplayWidth(display, screen);
    screen_height_ = DisplayHeight(display, screen);
    if (XShmQueryExtension(display) != False) attach(screen);
  }
  ~ScreenReader() { release(); }
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;

  // Reads `rect`, clipped to the screen; answers the part read, or nothing when none was.
  std::optional<ScreenRect> read(ScreenRect rect) {
    rect.width = std::min(rect.x + rect.width, screen_width_) - std::max(rect.x, 0);
    rect.height = std::min(rect.y + rect.height, screen_height_) - std::max(rect.y, 0);
    rect.x = std::max(rect.x, 0);
    rect.y = std::max(rect.y, 0);
    if (rect.width <= 0 || rect.height <= 0) return std::nullopt;
    if (shared_ == nullptr) {
      if (plain_ != nullptr) XDestroyImage(plain_);
      plain_ = XGetImage(display_, root_, rect.x, rect.y, static_cast<unsigned>(rect.width),
                         static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
      if (plain_ == nullptr) return std::nullopt;
      use(plain_, plain_->bytes_per_line);
      return rect;
    }
    // A narrowed read packs its rows at the narrowed width.
    const int full_width = shared_->width;
    const int full_height = shared_->height;
    shared_->width = rect.width;
    shared_->height = rect.height;
    const bool read = XShmGetImage(display_, root_, shared_, rect.x, rect.y, AllPlanes) != 0;
    shared_->width = full_width;
    shared_->height = full_height;
    if (!read) return std::nullopt;
    use(shared_, rect.width * 4);
    return rect;
  }

  // Red, green and blue (0-255) of the pixel at (x, y) of the last read.
  std::array<int, 3> rgb(int x, int y) const {
    const unsigned long pixel = pixel_at(x, y);
    return {red_.of(pixel), green_.of(pixel), blue_.of(pixel)};
  }

 private:
  void attach(int screen) {
    shared_ = XShmCreateImage(
        display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen), ZPixmap, nullptr,
        &segment_, static_cast<unsigned>(screen_width_), static_cast<unsigned>(screen_height_));
    if (shared_ == nullptr) return;
    segment_.shmid =
        shmget(IPC_PRIVATE, static_cast<std::size_t>(shared_->bytes_per_line) * screen_height_,
               IPC_CREAT | 0600);
    void* address =
        segment_.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(segment_.shmid, nullptr, 0);
    bool attached = false;
    if (address != reinterpret_cast<void*>(-1)) {
      segment_.shmaddr = shared_->data = static_cast<char*>(address);
      segment_.readOnly = False;
      attached = XShmAttach(display_, &segment_) != False;
    }
    XSync(display_, False);
    // Marked for removal now: it goes once both sides have let go, even if this process dies.
    if (segment_.shmid >= 0) shmctl(segment_.shmid, IPC_RMID, nullptr);
    attached_ = attached;
    // Narrowed reads are read here as packed 32-bit pixels in this machine's byte order; other
    // layouts take the plain way.
    if (!attached || !native_32_bit(shared_)) release();
  }

  void release() {
    if (plain_ != nullptr) XDestroyImage(plain_);
    plain_ = nullptr;
    if (shared_ == nullptr) return;
    if (attached_) XShmDetach(display_, &segment_);
    if (segment_.shmaddr != nullptr) shmdt(segment_.shmaddr);
    shared_->data = nullptr;
    XDestroyImage(shared_);
    shared_ = nullptr;
    attached_ = false;
    segment_ = {};
  }

  static bool native_32_bit(const XImage* image) {
    return image->bits_per_pixel == 32 &&
           image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
  }

  unsigned long pixel_at(int x, int y) const {
    if (!native_32_bit(image_)) return XGetPixel(image_, x, y);
    const auto* row = reinterpret_cast<const unsigned char*>(image_->data) +
                      static_cast<std::ptrdiff_t>(y) * stride_;
    std::uint32_t pixel;
    std::copy_n(row + 4 * static_cast<std::ptrdiff_t>(x), sizeof pixel,
                reinterpret_cast<unsigned char*>(&pixel));
    return pixel;
  }

  // One colour channel of a pixel: where it sits and how wide it is, scaled to 0-255.
  struct Channel {
    int shift = 0;
    unsigned long max = 0;
    Channel() = default;
    explicit Channel(unsigned long mask) {
      for (; mask != 0 && (mask & 1) == 0; mask >>= 1) ++shift;
      max = mask;
    }
    int of(unsigned long pixel) const {
      return max == 0 ? 0 : static_cast<int>(((pixel >> shift) & max) * 255 / max);
    }
  };

  void use(XImage* image, int stride) {
    image_ = image;
    stride_ = stride;
    red_ = Channel(image->red_mask);
    green_ = Channel(image->green_mask);
    blue_ = Channel(image->blue_mask);
  }

  Display* display_;
  Window root_;
  int screen_width_ = 0;
  int screen_height_ = 0;
  XShmSegmentInfo segment_{};
  bool attached_ = false;
  XImage* shared_ = nullptr;
  XImage* plain_ = nullptr;
  // The image of the last read, and its row length in bytes.
  XImage* image_ = nullptr;
  int stride_ = 0;
  Channel red_;
  Channel green_;
  Channel blue_;
};
