// Test tool: watches what one X window shows on the screen, many times a second, and prints one
// line of figures per frame, for the real-engine tests of colours during start-up, resizing and
// window opening (a screenshot tool takes half a second a frame on a busy machine; this takes a
// few milliseconds).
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

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// The size of the largest 4-connected area of cells where `inside` is set.
std::size_t largest_area(const std::vector<std::uint8_t>& inside, int width, int height) {
  std::vector<int> parent(inside.size());
  std::iota(parent.begin(), parent.end(), 0);
  const auto find = [&](int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  const auto join = [&](int a, int b) {
    a = find(a);
    b = find(b);
    if (a != b) parent[b] = a;
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int i = y * width + x;
      if (!inside[i]) continue;
      if (x > 0 && inside[i - 1]) join(i - 1, i);
      if (y > 0 && inside[i - width]) join(i - width, i);
    }
  }
  std::vector<std::size_t> size(inside.size(), 0);
  std::size_t largest = 0;
  for (std::size_t i = 0; i < inside.size(); ++i) {
    if (inside[i]) largest = std::max(largest, ++size[find(static_cast<int>(i))]);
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
      XImage* image = XGetImage(display, root, left, top, width, height, AllPlanes, ZPixmap);
      if (image != nullptr) {
        const Channel red(image->red_mask);
        const Channel green(image->green_mask);
        const Channel blue(image->blue_mask);
        std::array<std::size_t, 256> histogram{};
        std::vector<std::uint8_t> light(static_cast<std::size_t>(width) * height);
        std::vector<std::uint8_t> dark(light.size());
        for (int row = 0; row < height; ++row) {
          for (int column = 0; column < width; ++column) {
            const int value = luma(XGetPixel(image, column, row), red, green, blue);
            ++histogram[value];
            const auto i = static_cast<std::size_t>(row) * width + column;
            light[i] = value > kLight;
            dark[i] = value < kDark;
          }
        }
        XDestroyImage(image);
        std::size_t seen = 0;
        int median = 0;
        while (median < 255 && (seen += histogram[median]) * 2 < light.size()) ++median;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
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
