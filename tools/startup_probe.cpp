// Benchmark tool: starts a program and watches the screen from that moment until its window
// shows birds, to time a start-up as a person sees it.
//   startup_probe <window-class> <interval-ms> <timeout-ms> <output-file> -- <program> [args...]
// The program's standard output and error go to <output-file>. The screen is read every
// <interval-ms> through shared memory (a millisecond or two for a window, even on a busy
// machine). Once birds show (or the timeout passes) the probe waits half a second more, so that
// what the program logs about its first frames reaches the file, then ends the program (SIGTERM,
// SIGKILL after 5 s) and prints one JSON line. With STARTUP_PROBE_WAIT_FOR set, it waits (up to
// kWaitForMs) until <output-file> holds that text before it ends the program. The line:
//   {"started": wall-clock ms (Unix epoch) just before the program was started,
//    "window": ms from the start until the program's window (WM_CLASS <window-class>) was on the
//              screen with its sky painted, "sky": that sky's median luma 0-255,
//    "birds": ms until at least kBirdPixels pixels below the title strip stood out from the sky,
//    "reads": screen reads taken, "readMs": the longest read}
// "window" and "birds" are null when they did not happen within the timeout.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "screen_reader.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The title strip (app name, window buttons) and the edges are left out of the bird count.
constexpr int kTitleStrip = 48;
constexpr int kEdge = 8;
// A bird is a handful of pixels; a flock on the screen is hundreds of them.
constexpr int kBirdPixels = 40;
// How far from the sky's luma a pixel must be to count as a bird.
constexpr int kBirdContrast = 80;
// A painted sky is near white or near black, never the grey of a window still blank.
constexpr int kLightSky = 200;
constexpr int kDarkSky = 60;
// The longest wait for the text STARTUP_PROBE_WAIT_FOR names.
constexpr double kWaitForMs = 20000;

bool x_failed = false;
int on_x_error(Display*, XErrorEvent*) {
  x_failed = true;
  return 0;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::optional<Window> find_client(Display* display, Window root, const char* wanted_class) {
  const Atom client_list = XInternAtom(display, "_NET_CLIENT_LIST", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, root, client_list, 0, 4096, False, XA_WINDOW, &type, &format,
                         &count, &after, &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<Window> found;
  const auto* windows = reinterpret_cast<const Window*>(data);
  for (unsigned long i = 0; i < count && !found; ++i) {
    XClassHint hint{};
    if (XGetClassHint(display, windows[i], &hint) == 0) continue;
    if ((hint.res_class && std::strcmp(hint.res_class, wanted_class) == 0) ||
        (hint.res_name && std::strcmp(hint.res_name, wanted_class) == 0)) {
      found = windows[i];
    }
    if (hint.res_class) XFree(hint.res_class);
    if (hint.res_name) XFree(hint.res_name);
  }
  XFree(data);
  return found;
}

using Rect = ScreenRect;

std::optional<Rect> viewable_rect(Display* display, Window root, Window window) {
  XWindowAttributes attributes{};
  int x = 0;
  int y = 0;
  Window child = 0;
  x_failed = false;
  if (XGetWindowAttributes(display, window, &attributes) == 0 || x_failed ||
      attributes.map_state != IsViewable ||
      !XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  return Rect{x, y, attributes.width, attributes.height};
}

// Rec. 601 luma, 0 to 255.
int luma(const std::array<int, 3>& rgb) {
  return (rgb[0] * 299 + rgb[1] * 587 + rgb[2] * 114) / 1000;
}

// Writes the last read (`rect`'s size) as a binary PPM, to look at what the probe saw.
void dump(const ScreenReader& reader, const Rect& rect, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fprintf(file, "P6\n%d %d\n255\n", rect.width, rect.height);
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < rect.width; ++x) {
      const auto [r, g, b] = reader.rgb(x, y);
      const unsigned char bytes[3] = {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                      static_cast<unsigned char>(b)};
      std::fwrite(bytes, 1, 3, file);
    }
  }
  std::fclose(file);
}

struct Look {
  int sky = 0;
  int birds = 0;
};

// The sky's median luma inside the window (title strip and edges left out) and how many pixels
// stand out from it.
Look look(const ScreenReader& reader, const Rect& rect) {
  std::array<int, 256> histogram{};
  int total = 0;
  const int top = std::min(kTitleStrip, rect.height);
  for (int y = top; y < rect.height - kEdge; y += 2) {
    for (int x = kEdge; x < rect.width - kEdge; x += 2) {
      ++histogram[static_cast<std::size_t>(luma(reader.rgb(x, y)))];
      ++total;
    }
  }
  Look result;
  for (int seen = 0; result.sky < 255 &&
                     (seen += histogram[static_cast<std::size_t>(result.sky)]) <= total / 2;) {
    ++result.sky;
  }
  for (int y = top; y < rect.height - kEdge; ++y) {
    for (int x = kEdge; x < rect.width - kEdge; ++x) {
      if (std::abs(luma(reader.rgb(x, y)) - result.sky) > kBirdContrast) ++result.birds;
    }
  }
  return result;
}

bool file_holds(const char* path, const char* text) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::string content;
  char buffer[4096];
  for (std::size_t read = 0; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    content.append(buffer, read);
  }
  std::fclose(file);
  return content.find(text) != std::string::npos;
}

void end_child(pid_t child) {
  kill(child, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    if (waitpid(child, nullptr, WNOHANG) == child) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

std::string ms_or_null(std::optional<double> value) {
  if (!value) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", *value);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7 || std::strcmp(argv[5], "--") != 0) {
    std::fprintf(stderr,
                 "usage: startup_probe <window-class> <interval-ms> <timeout-ms> <output-file> -- "
                 "<program> [args...]\n");
    return 2;
  }
  const char* wanted_class = argv[1];
  const auto interval = std::chrono::milliseconds(std::atoi(argv[2]));
  const double timeout = std::atof(argv[3]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "startup_probe: no X display\n");
    return 2;
  }
  XSetErrorHandler(on_x_error);
  const Window root = DefaultRootWindow(display);
  ScreenReader reader(display, root);
  const int output = open(argv[4], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (output < 0) {
    std::perror("startup_probe: output file");
    return 2;
  }

  const auto wall =
      std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    execvp(argv[6], argv + 6);
    std::perror("startup_probe: exec");
    _exit(127);
  }
  close(output);

  std::optional<double> window_at;
  std::optional<double> birds_at;
  int sky = -1;
  int reads = 0;
  double longest_read = 0;
  std::optional<Window> window;
  // Every read goes to this folder as a picture when STARTUP_PROBE_DUMP names one.
  const char* dump_to = std::getenv("STARTUP_PROBE_DUMP");
  for (auto next = start; ms_since(start) < timeout && !birds_at; next += interval) {
    std::this_thread::sleep_until(next);
    if (waitpid(child, nullptr, WNOHANG) == child) {
      std::fprintf(stderr, "startup_probe: the program ended before its birds showed\n");
      return 1;
    }
    const double now = ms_since(start);
    if (!window) window = find_client(display, root, wanted_class);
    if (!window) continue;
    const auto rect = viewable_rect(display, root, *window);
    if (!rect) continue;
    const auto read_start = Clock::now();
    const auto read = reader.read(*rect);
    longest_read = std::max(longest_read, ms_since(read_start));
    if (!read) continue;
    ++reads;
    const Look seen = look(reader, *read);
    if (!window_at && (seen.sky >= kLightSky || seen.sky <= kDarkSky)) {
      window_at = now;
      sky = seen.sky;
    }
    if (window_at && seen.birds >= kBirdPixels) birds_at = now;
    if (dump_to != nullptr) {
      dump(reader, *read,
           std::string(dump_to) + "/" + std::to_string(static_cast<int>(now)) + "-" +
               std::to_string(seen.sky) + "-" + std::to_string(seen.birds) + ".ppm");
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (const char* wanted = std::getenv("STARTUP_PROBE_WAIT_FOR"); wanted != nullptr && birds_at) {
    const auto waited = Clock::now();
    while (ms_since(waited) < kWaitForMs && !file_holds(argv[4], wanted)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  end_child(child);
  std::printf(
      "{\"started\": %.1f, \"window\": %s, \"sky\": %d, \"birds\": %s, \"reads\": %d, \"readMs\": "
      "%.1f}\n",
      wall, ms_or_null(window_at).c_str(), sky, ms_or_null(birds_at).c_str(), reads, longest_read);
  return birds_at ? 0 : 1;
}
