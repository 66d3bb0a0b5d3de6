/*
 * Supplies the real probes behind the graphics check, using EGL, GBM and the device folder. Each
 * display probe first looks for the platform among EGL's client extensions, then opens,
 * initialises and terminates a display with standard error silenced. Failures come back as short
 * texts for the user's message, and an empty optional means success; for the render node it means
 * there is none.
 */
#include "shell/gtk/egl_probe.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <fcntl.h>
#include <gbm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "core/text.hpp"

namespace plumora::shell::gtk {

namespace {

std::string egl_error_name(EGLint error) {
  switch (error) {
    case EGL_NOT_INITIALIZED:
      return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS:
      return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC:
      return "EGL_BAD_ALLOC";
    case EGL_BAD_DISPLAY:
      return "EGL_BAD_DISPLAY";
    case EGL_BAD_PARAMETER:
      return "EGL_BAD_PARAMETER";
    default:
      return concat("EGL error 0x", std::to_string(error));
  }
}

// Standard error goes nowhere while it lives.
class QuietStderr {
 public:
  // Flushing first sends text already buffered to the real standard error. The descriptor belongs
  // to the whole process, so other threads are silenced too.
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Redirects only when a saved copy exists, since the destructor could not restore the stream
    // otherwise.
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    // Text buffered while silenced must go to the null device before the real descriptor returns.
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// Compares whole space-separated names, because a plain substring search would also accept a
// longer name that contains this one. The last name has no space after it, so its end is clamped
// to the list's length.
bool has_client_extension(std::string_view name) {
  const char* list = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (list == nullptr) return false;
  const std::string_view all(list);
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = std::min(all.find(' ', start), all.size());
    if (all.substr(start, end - start) == name) return true;
    start = end + 1;
  }
  return false;
}

// Opens and initialises a display of `platform`, then lets it go.
std::optional<std::string> try_display(EGLenum platform, void* native) {
  // Declared first so that it outlives every EGL call below, including termination.
  const QuietStderr quiet;
  EGLDisplay display = eglGetPlatformDisplay(platform, native, nullptr);
  if (display == EGL_NO_DISPLAY) return egl_error_name(eglGetError());
  if (eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
    return egl_error_name(eglGetError());
  }
  // EGL returns the same display for the same platform and native handle, so this would also end
  // another user's initialisation: probe before the engine opens its own.
  eglTerminate(display);
  return std::nullopt;
}

struct GbmDeviceFree {
  void operator()(gbm_device* device) const { gbm_device_destroy(device); }
};

}  // namespace

GraphicsProbes egl_probes() {
  return {
      .surfaceless_display = []() -> std::optional<std::string> {
        if (!has_client_extension("EGL_MESA_platform_surfaceless")) {
          return "the EGL library has no surfaceless platform";
        }
        return try_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
      },
      .render_node = []() -> std::optional<std::string> {
        std::error_code error;
        std::vector<std::string> nodes;
        // With the error code overload, a missing or unreadable folder yields no entries instead
        // of throwing.
        for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
          const std::string name = entry.path().filename().string();
          if (name.starts_with("renderD")) nodes.push_back(entry.path().string());
        }
        if (nodes.empty()) return std::nullopt;
        // Directory order is unspecified; taking the smallest path makes the choice stable, e.g.
        // renderD128 before renderD129.
        return *std::ranges::min_element(nodes);
      },
      .gbm_display = [](const std::string& node) -> std::optional<std::string> {
        // Either extension will do, as both define the same platform value.
        if (!has_client_extension("EGL_KHR_platform_gbm") &&
            !has_client_extension("EGL_MESA_platform_gbm")) {
          return "the EGL library has no GBM platform";
        }
        const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return "the render node cannot be opened";
        std::optional<std::string> failure;
        {
          // The inner scope destroys the device before its descriptor is closed, since the device
          // uses the descriptor without owning it.
          std::unique_ptr<gbm_device, GbmDeviceFree> device(gbm_create_device(fd));
          failure = device ? try_display(EGL_PLATFORM_GBM_KHR, device.get())
                           : std::optional<std::string>("no GBM device on it");
        }
        ::close(fd);
        return failure;
      },
  };
}

}  // namespace plumora::shell::gtk
