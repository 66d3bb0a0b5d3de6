// Test tool: the pixels of a rectangle of the X screen, once, as raw RGB bytes (8 bits each, row
// by row) on standard output; the rectangle is clipped to the screen. Screenshot tools grab the
// X server while they read, which stalls every other client (the application, the window
// manager) for as long as they take: on a busy machine a test that polls the screen kept the
// server grabbed most of the time. This reads without a grab.
//   screen_pixels <x> <y> <width> <height>
#include <X11/Xlib.h>

#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include "screen_reader.hpp"

namespace {

bool parse(std::string_view text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  ScreenRect rect;
  if (argc != 5 || !parse(argv[1], rect.x) || !parse(argv[2], rect.y) ||
      !parse(argv[3], rect.width) || !parse(argv[4], rect.height) || rect.width < 0 ||
      rect.height < 0) {
    std::fprintf(stderr, "usage: screen_pixels <x> <y> <width> <height>\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "screen_pixels: cannot open the display\n");
    return 1;
  }
  int status = 0;
  {
    ScreenReader reader(display, DefaultRootWindow(display));
    if (const auto read = reader.read(rect)) {
      std::vector<unsigned char> bytes;
      bytes.reserve(static_cast<std::size_t>(read->width) * static_cast<std::size_t>(read->height) *
                    3);
      for (int y = 0; y < read->height; ++y) {
        for (int x = 0; x < read->width; ++x) {
          for (const int channel : reader.rgb(x, y))
            bytes.push_back(static_cast<unsigned char>(channel));
        }
      }
      if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) status = 1;
    } else if (rect.width > 0 && rect.height > 0 &&
               rect.x < DisplayWidth(display, DefaultScreen(display)) &&
               rect.y < DisplayHeight(display, DefaultScreen(display)) && rect.x + rect.width > 0 &&
               rect.y + rect.height > 0) {
      std::fprintf(stderr, "screen_pixels: the screen could not be read\n");
      status = 1;
    }
  }
  XCloseDisplay(display);
  return status;
}
