/*
 * Turns the probes' answers and the user's environment into a verdict, stopping at the first
 * answer that settles it. The surfaceless display is tried first, because its failure means
 * refusal whatever else holds; the GBM display matters only for the DMA-BUF renderer. Nothing is
 * printed or set here: acting on the outcome is left to the caller.
 */
#include "shell/graphics_check.hpp"

#include "core/text.hpp"

namespace plumora::shell {

GraphicsVerdict check_graphics(const GraphicsProbes& probes, const GraphicsEnvironment& env) {
  using Outcome = GraphicsVerdict::Outcome;
  if (const auto failure = probes.surfaceless_display()) {
    std::string advice =
        "Install Mesa's OpenGL drivers (on Debian: sudo apt install libgl1-mesa-dri libegl-mesa0 "
        "libegl1) or your graphics card's driver, then start Plumora again.";
    // A variable that is set but empty still counts as set and gets this sentence.
    if (env.drivers_path) {
      advice += concat(" LIBGL_DRIVERS_PATH is set to \"", *env.drivers_path,
                       "\": unset it, or make it name the folder that holds the drivers.");
    }
    return {Outcome::refuse,
            concat("Plumora cannot start: no working OpenGL driver was found. Its web engine "
                   "draws with OpenGL through EGL, and EGL could not open a display (",
                   *failure, "). ", advice)};
  }
  // With that renderer already off, the GBM answer could not change the outcome, so neither
  // remaining probe runs.
  if (env.dmabuf_renderer_disabled) return {};
  const auto node = probes.render_node();
  if (!node) return {};
  if (const auto failure = probes.gbm_display(*node)) {
    return {Outcome::start_without_dmabuf_renderer,
            concat("Plumora: the graphics driver could not open a GBM display on ", *node, " (",
                   *failure,
                   "); drawing without the engine's DMA-BUF renderer "
                   "(WEBKIT_DISABLE_DMABUF_RENDERER=1), which may be slower.")};
  }
  return {};
}

}  // namespace plumora::shell
