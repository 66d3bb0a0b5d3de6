// Test tool: watches what one X window shows on the screen, many times a second, and prints one
// line of figures per frame, for the real-engine tests of colours during start-up, resizing and
// window opening (a screenshot tool takes half a second a frame on a busy machine; this takes a
// few milliseconds: the screen is read through shared memory where the X server offers it, and
// the areas are found run by run rather than pixel by pixel).
//   frame_probe <window-id> <interval-ms>
// Runs until it is ended or the window goes away. Each line is a JSON object:
//   {"t": ms since start, "x", "y", "w", "h": the window's rectangle on the screen,
//    "median": median luma 0-255, "light": the largest 4-connected area of light pixels
//    (luma above 200), in pixels, "lightBox": that area's bounding box [x, y, w, h] in the
//    window, "dark": the largest area of dark pixels (luma below 96), in pixels,
//    "edge": the longest unbroken run of light pixels along any of the window's four edges, in
//    each of the kEdgeDepth outermost rows and columns: an unpainted strip where a window grew
//    spans its edge, while birds, however white, break such a run within a few dozen pixels}
#include <X11/Xlib.h>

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

#include "screen_reader.hpp"

namespace {

constexpr int kLight = 200;
constexpr int kDark = 96;
constexpr int kEdgeDepth = 4;

bool window_gone = false;

// Any error ends the probe (most often the window has gone); it says which, so that a test whose
// frames stop coming can tell a closed window from a failed read.
int on_x_error(Display* display, XErrorEvent* error) {
  char text[128] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "frame_probe: X error %d (%s) of request %d.%d on 0x%lx: stopping\n",
               error->error_code, text, error->request_code, error->minor_code, error->resourceid);
  window_gone = true;
  return 0;
}

// Rec. 709 luma, 0 to 255.
int luma(const std::array<int, 3>& rgb) {
  return (2126 * rgb[0] + 7152 * rgb[1] + 722 * rgb[2]) / 10000;
}

// The largest 4-connected area of cells where `inside` is set: its size in cells and its
// bounding box. Areas are joined run by run: a window's light or dark regions are long runs, so
// this touches each run, not each pixel, when joining.
struct Area {
  std::size_t cells = 0;
  int left = 0;
  int top = 0;
  int right = -1;  // inclusive
  int bottom = -1;
};

Area largest_area(const std::vector<std::uint8_t>& inside, int width, int height) {
  struct Run {
    int start;
    int end;  // one past the last cell
    int row;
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
      runs.push_back({begin, x, y});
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
  std::vector<Area> areas(runs.size());
  Area largest;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Run& run = runs[i];
    Area& area = areas[static_cast<std::size_t>(find(static_cast<int>(i)))];
    if (area.cells == 0) area = {0, run.start, run.row, run.end - 1, run.row};
    area.cells += static_cast<std::size_t>(run.end - run.start);
    area.left = std::min(area.left, run.start);
    area.right = std::max(area.right, run.end - 1);
    area.top = std::min(area.top, run.row);
    area.bottom = std::max(area.bottom, run.row);
    if (area.cells > largest.cells) largest = area;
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
  ScreenReader reader(display, root);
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
      const auto read = reader.read({left, top, width, height});
      // The moment the screen was read, not the moment its figures were done.
      const auto read_at = std::chrono::steady_clock::now();
      if (read) {
        std::array<std::size_t, 256> histogram{};
        light.resize(static_cast<std::size_t>(width) * height);
        dark.resize(light.size());
        for (int row = 0; row < height; ++row) {
          for (int column = 0; column < width; ++column) {
            const int value = luma(reader.rgb(column, row));
            ++histogram[value];
            const auto i = static_cast<std::size_t>(row) * width + column;
            light[i] = value > kLight;
            dark[i] = value < kDark;
          }
        }
        std::size_t seen = 0;
        int median = 0;
        while (median < 255 && (seen += histogram[median]) * 2 < light.size()) ++median;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(read_at - start).count();
        const Area light_area = largest_area(light, width, height);
        std::printf(
            "{\"t\":%lld,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"median\":%d,\"light\":%zu,"
            "\"lightBox\":[%d,%d,%d,%d],\"dark\":%zu,\"edge\":%d}\n",
            static_cast<long long>(elapsed), left, top, width, height, median, light_area.cells,
            light_area.left, light_area.top, light_area.right - light_area.left + 1,
            light_area.bottom - light_area.top + 1, largest_area(dark, width, height).cells,
            longest_edge_run(light, width, height));
        std::fflush(stdout);
      }
    }
    std::this_thread::sleep_until(frame_start + interval);
  }
  XCloseDisplay(display);
  return 0;
}
