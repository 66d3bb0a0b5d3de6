// Test tool: watches what one X window shows on the screen, many times a second, and prints one
// line of figures per frame, for the real-engine tests of colours during start-up, resizing and
// window opening (a screenshot tool takes half a second a frame on a busy machine; this takes a
// few milliseconds: the screen is read through shared memory where the X server offers it, and
// the areas are found run by run rather than pixel by pixel).
//   frame_probe <window-id> <interval-ms>
// Runs until it is ended or the window goes away. Each line is a JSON object:
//   {"t": ms since start, "x", "y", "w", "h": the window's rectangle on the screen,
//    "median": median luma 0-255, "light": the largest 4-connected area of light pixels
//    (luma above 200), in pixels, "dark": the same for dark pixels (luma below 96),
//    "edge": the longest unbroken run of light pixels along any of the window's four edges, in
//    each of the kEdgeDepth outermost rows and columns: an unpainted strip where a window grew
//    spans its edge, while birds, however white, break such a run within a few dozen pixels}
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kLight = 200;
constexpr int kDark = 96;
constexpr int kEdgeDepth = 4;

bool window_gone = false;

int on_x_error(Display*, XErrorEvent*) {
  window_gone = true;
  return 0;
}

// One colour channel of an image's pixels: where it sits and how wide it is.
struct Channel {
  int shift = 0;
  unsigned long mask = 0;
  explicit Channel(unsigned long image_mask) : mask(image_mask) {
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++shift;
    }
  }
  int of(unsigned long pixel) const { return static_cast<int>((pixel >> shift) & mask); }
};

// Rec. 709 luma of an sRGB pixel, 0 to 255.
int luma(unsigned long pixel, const Channel& red, const Channel& green, const Channel& blue) {
  return (2126 * red.of(pixel) + 7152 * green.of(pixel) + 722 * blue.of(pixel)) / 10000;
}

// The size of the largest 4-connected area of cells where `inside` is set. Areas are joined run
// by run: a window's light or dark regions are long runs, so this touches each run, not each
// pixel, when joining.
std::size_t largest_area(const std::vector<std::uint8_t>& inside, int width, int height) {
  struct Run {
    int start;
    int end;  // one past the last cell
  };
  std::vector<Run> runs;
  std::vector<int> row_first(static_cast<std::size_t>(height) + 1, 0);
  for (int y = 0; y < height; ++y) {
    row_first[y] = static_cast<int>(runs.size());
    const std::uint8_t* row = inside.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width;) {
      if (!row[x]) {
        ++x;
        continue;
      }
      const int begin = x;
      while (x < width && row[x]) ++x;
      runs.push_back({begin, x});
    }
  }
  row_first[height] = static_cast<int>(runs.size());
  std::vector<int> parent(runs.size());
  std::iota(parent.begin(), parent.end(), 0);
  const auto find = [&](int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  // Runs of neighbouring rows that share a column are one area.
  for (int y = 1; y < height; ++y) {
    int above = row_first[y - 1];
    for (int i = row_first[y]; i < row_first[y + 1]; ++i) {
      while (above < row_first[y] && runs[above].end <= runs[i].start) ++above;
      for (int j = above; j < row_first[y] && runs[j].start < runs[i].end; ++j) {
        const int a = find(j);
        const int b = find(i);
        if (a != b) parent[b] = a;
      }
    }
  }
  std::vector<std::size_t> size(runs.size(), 0);
  std::size_t largest = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto root = static_cast<std::size_t>(find(static_cast<int>(i)));
    largest =
        std::max(largest, size[root] += static_cast<std::size_t>(runs[i].end - runs[i].start));
  }
  return largest;
}

// The longest run of set cells along the edges: rows 0..kEdgeDepth-1 from the top and bottom,
// columns 0..kEdgeDepth-1 from the left and right.
int longest_edge_run(const std::vector<std::uint8_t>& inside, int width, int height) {
  int longest = 0;
  const auto scan = [&](int start, int step, int count) {
    int run = 0;
    for (int k = 0; k < count; ++k) {
      run = inside[static_cast<std::size_t>(start + k * step)] ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  };
  for (int depth = 0; depth < kEdgeDepth; ++depth) {
    if (depth < height) {
      scan(depth * width, 1, width);
      scan((height - 1 - depth) * width, 1, width);
    }
    if (depth < width) {
      scan(depth, width, height);
      scan(width - 1 - depth, width, height);
    }
  }
  return longest;
}

// Reads a rectangle of the root window. Through a shared-memory image where the server offers
// it (no copy over the socket), re-made when the rectangle's size changes; else XGetImage.
class ScreenReader {
 public:
  ScreenReader(Display* display, Window root) : display_(display), root_(root) {
    shared_ = XShmQueryExtension(display) != False;
  }
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;
  ~ScreenReader() { release(); }

  // The pixels, valid until the next read; null when the read failed.
  XImage* read(int left, int top, int width, int height) {
    if (!shared_) {
      release_plain();
      plain_ = XGetImage(display_, root_, left, top, width, height, AllPlanes, ZPixmap);
      return plain_;
    }
    if (image_ == nullptr || image_->width != width || image_->height != height) {
      release();
      if (!attach(width, height)) {
        shared_ = false;
        return read(left, top, width, height);
      }
    }
    return XShmGetImage(display_, root_, image_, left, top, AllPlanes) ? image_ : nullptr;
  }

 private:
  bool attach(int width, int height) {
    const int screen = DefaultScreen(display_);
    image_ =
        XShmCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen),
                        ZPixmap, nullptr, &segment_, width, height);
    if (image_ == nullptr) return false;
    segment_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * height,
                            IPC_CREAT | 0600);
    if (segment_.shmid < 0) {
      release();
      return false;
    }
    segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    const bool attached =
        segment_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display_, &segment_);
    XSync(display_, False);
    // Marked for removal now: it goes once both sides have detached, even if this process dies.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (!attached) {
      release();
      return false;
    }
    attached_ = true;
    return true;
  }

  void release() {
    release_plain();
    if (image_ == nullptr) return;
    if (attached_) XShmDetach(display_, &segment_);
    if (segment_.shmaddr != nullptr && segment_.shmaddr != reinterpret_cast<char*>(-1))
      shmdt(segment_.shmaddr);
    image_->data = nullptr;
    XDestroyImage(image_);
    image_ = nullptr;
    segment_ = {};
    attached_ = false;
  }

  void release_plain() {
    if (plain_ != nullptr) XDestroyImage(plain_);
    plain_ = nullptr;
  }

  Display* display_;
  Window root_;
  bool shared_ = false;
  bool attached_ = false;
  XShmSegmentInfo segment_{};
  XImage* image_ = nullptr;
  XImage* plain_ = nullptr;
};

// The luma of every pixel of `image`, row by row; 32-bit pixels are read straight from memory.
void luma_of(XImage* image, std::vector<std::uint8_t>& out) {
  const Channel red(image->red_mask);
  const Channel green(image->green_mask);
  const Channel blue(image->blue_mask);
  const int width = image->width;
  const int height = image->height;
  out.resize(static_cast<std::size_t>(width) * height);
  const bool direct =
      image->bits_per_pixel == 32 &&
      image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
  for (int row = 0; row < height; ++row) {
    std::uint8_t* target = out.data() + static_cast<std::size_t>(row) * width;
    if (direct) {
      const char* source = image->data + static_cast<std::ptrdiff_t>(row) * image->bytes_per_line;
      for (int column = 0; column < width; ++column) {
        std::uint32_t pixel;
        std::memcpy(&pixel, source + 4 * column, sizeof pixel);
        target[column] = static_cast<std::uint8_t>(luma(pixel, red, green, blue));
      }
    } else {
      for (int column = 0; column < width; ++column) {
        target[column] =
            static_cast<std::uint8_t>(luma(XGetPixel(image, column, row), red, green, blue));
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: frame_probe <window-id> <interval-ms>\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const auto interval = std::chrono::milliseconds(std::atoi(argv[2]));
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "frame_probe: no display\n");
    return 1;
  }
  XSetErrorHandler(on_x_error);
  const Window root = DefaultRootWindow(display);
  const int screen_width = DisplayWidth(display, DefaultScreen(display));
  const int screen_height = DisplayHeight(display, DefaultScreen(display));
  const auto start = std::chrono::steady_clock::now();
  ScreenReader reader(display, root);
  std::vector<std::uint8_t> lumas;
  std::vector<std::uint8_t> light;
  std::vector<std::uint8_t> dark;

  while (!window_gone) {
    const auto frame_start = std::chrono::steady_clock::now();
    XWindowAttributes attributes{};
    Window child = 0;
    int x = 0;
    int y = 0;
    if (XGetWindowAttributes(display, window, &attributes) == 0 ||
        !XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child) || window_gone) {
      break;
    }
    // What the screen shows there (the web view draws into windows of its own).
    const int left = std::clamp(x, 0, screen_width);
    const int top = std::clamp(y, 0, screen_height);
    const int width = std::min(x + attributes.width, screen_width) - left;
    const int height = std::min(y + attributes.height, screen_height) - top;
    if (attributes.map_state == IsViewable && width > 0 && height > 0) {
      XImage* image = reader.read(left, top, width, height);
      // The moment the screen was read, not the moment its figures were done.
      const auto read_at = std::chrono::steady_clock::now();
      if (image != nullptr) {
        luma_of(image, lumas);
        std::array<std::size_t, 256> histogram{};
        light.resize(lumas.size());
        dark.resize(lumas.size());
        for (std::size_t i = 0; i < lumas.size(); ++i) {
          const int value = lumas[i];
          ++histogram[value];
          light[i] = value > kLight;
          dark[i] = value < kDark;
        }
        std::size_t seen = 0;
        int median = 0;
        while (median < 255 && (seen += histogram[median]) * 2 < light.size()) ++median;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(read_at - start).count();
        std::printf(
            "{\"t\":%lld,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"median\":%d,\"light\":%zu,"
            "\"dark\":%zu,\"edge\":%d}\n",
            static_cast<long long>(elapsed), left, top, width, height, median,
            largest_area(light, width, height), largest_area(dark, width, height),
            longest_edge_run(light, width, height));
        std::fflush(stdout);
      }
    }
    std::this_thread::sleep_until(frame_start + interval);
  }
  XCloseDisplay(display);
  return 0;
}
