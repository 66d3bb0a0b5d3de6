#pragma once

#include <functional>
#include <optional>
#include <string>

namespace plumora::shell {

// The EGL displays the web engine opens, tried on this machine. Each answers nothing when the
// display initialises, or why it does not (e.g. "EGL_NOT_INITIALIZED").
struct GraphicsProbes {
  // Mesa's surfaceless platform: every page's web process draws through it, and without a GPU
  // the engine's DMA-BUF renderer opens it in this process too.
  std::function<std::optional<std::string>()> surfaceless_display;
  // The first DRM render node (e.g. "/dev/dri/renderD128"), when the machine has one.
  std::function<std::optional<std::string>()> render_node;
  // A GBM display on that node: the DMA-BUF renderer opens it in this process when there is one.
  std::function<std::optional<std::string>(const std::string& node)> gbm_display;
};

// What the user's environment already says about the engine's graphics.
struct GraphicsEnvironment {
  bool dmabuf_renderer_disabled = false;    // WEBKIT_DISABLE_DMABUF_RENDERER is set
  std::optional<std::string> drivers_path;  // LIBGL_DRIVERS_PATH, when set
};

struct GraphicsVerdict {
  enum class Outcome {
    // Everything the engine opens works.
    start,
    // Only the DMA-BUF renderer's display fails: start with the engine's fallback renderer.
    start_without_dmabuf_renderer,
    // The pages cannot draw at all: the engine would abort. Say so and exit with status 1.
    refuse,
  };
  Outcome outcome = Outcome::start;
  // For standard error: what failed and what was done or is to be done. Empty when all works.
  std::string message;
};

// Decides, before the engine starts, whether it can, probing only what the answer needs.
GraphicsVerdict check_graphics(const GraphicsProbes& probes, const GraphicsEnvironment& env);

}  // namespace plumora::shell
