/*
 * Checks the decision made before the web engine starts: go ahead, go ahead without the DMA-BUF
 * renderer, or refuse. FakeProbes stands in for the real graphics probes, returning preset answers
 * and noting the order of calls. The table checks the outcome and exactly which probes ran, while
 * the remaining tests pin down the message shown to the user.
 */
#include "shell/graphics_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plumora::shell {
namespace {

using Outcome = GraphicsVerdict::Outcome;
using Answer = std::optional<std::string>;

// Probes that answer as told and note which ran.
struct FakeProbes {
  // An answer's meaning depends on the probe. For the two displays, empty is success and text is
  // the error; for the node, text is the device path found and empty means there is none.
  Answer surfaceless;
  Answer node;
  Answer gbm;
  std::vector<std::string> ran;

  // The lambdas capture this, so the FakeProbes object must stay in place and outlive the probes
  // it hands out.
  GraphicsProbes probes() {
    return {
        .surfaceless_display =
            [this] {
              ran.emplace_back("surfaceless");
              return surfaceless;
            },
        .render_node =
            [this] {
              ran.emplace_back("node");
              return node;
            },
        .gbm_display =
            [this](const std::string& path) {
              // The path is noted too, which proves that the node probe's answer is what the GBM
              // probe is asked to open.
              ran.push_back("gbm " + path);
              return gbm;
            },
    };
  }
};

// Used for the display probes. The cases spell out std::nullopt where a node is missing, because
// there the same value means nothing was found.
const Answer kWorks = std::nullopt;
const Answer kFails = "EGL_NOT_INITIALIZED";
const Answer kNode = "/dev/dri/renderD128";

TEST(GraphicsCheck, DecidesFromWhatTheEngineWouldOpen) {
  struct Case {
    const char* name;
    Answer surfaceless, node, gbm;
    bool dmabuf_disabled;
    Outcome outcome;
    std::vector<std::string> ran;
  };
  // Probing stops as soon as the outcome is settled. A failed surfaceless display refuses at once,
  // a disabled renderer makes the node irrelevant, and without a node there is no GBM display to
  // try. So in the case where the renderer is already off, the failing GBM answer is never asked
  // for and the outcome is a plain start.
  const std::vector<Case> cases{
      {"no GPU, software GL",
       kWorks,
       std::nullopt,
       kWorks,
       false,
       Outcome::start,
       {"surfaceless", "node"}},
      {"a GPU whose GBM display works",
       kWorks,
       kNode,
       kWorks,
       false,
       Outcome::start,
       {"surfaceless", "node", "gbm /dev/dri/renderD128"}},
      {"only the DMA-BUF renderer's display fails",
       kWorks,
       kNode,
       kFails,
       false,
       Outcome::start_without_dmabuf_renderer,
       {"surfaceless", "node", "gbm /dev/dri/renderD128"}},
      {"the renderer is off already", kWorks, kNode, kFails, true, Outcome::start, {"surfaceless"}},
      // The pages' own processes draw through the surfaceless display either way.
      {"no driver", kFails, kNode, kWorks, false, Outcome::refuse, {"surfaceless"}},
      {"no driver, the renderer off",
       kFails,
       std::nullopt,
       kWorks,
       true,
       Outcome::refuse,
       {"surfaceless"}},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so ran starts empty and holds only this case's calls.
    FakeProbes fake{c.surfaceless, c.node, c.gbm, {}};
    const auto verdict = check_graphics(
        fake.probes(), {.dmabuf_renderer_disabled = c.dmabuf_disabled, .drivers_path = {}});
    EXPECT_EQ(verdict.outcome, c.outcome) << c.name;
    EXPECT_EQ(fake.ran, c.ran) << c.name;
    // Only a plain start is silent; both the fallback and the refusal must explain themselves.
    EXPECT_EQ(verdict.message.empty(), c.outcome == Outcome::start) << c.name;
  }
}

TEST(GraphicsCheck, TheRefusalNamesWhatFailedAndWhatToInstall) {
  FakeProbes fake{kFails, std::nullopt, kWorks, {}};
  const auto plain = check_graphics(fake.probes(), {});
  EXPECT_EQ(plain.message,
            "Plumora cannot start: no working OpenGL driver was found. Its web engine draws with "
            "OpenGL through EGL, and EGL could not open a display (EGL_NOT_INITIALIZED). Install "
            "Mesa's OpenGL drivers (on Debian: sudo apt install libgl1-mesa-dri libegl-mesa0 "
            "libegl1) or your graphics card's driver, then start Plumora again.");
  // A drivers path the user set is the likely culprit: it is named.
  const auto pointed = check_graphics(
      fake.probes(), {.dmabuf_renderer_disabled = false, .drivers_path = "/nonexistent"});
  // Only the ending is compared, as the text before it is covered by the full comparison above.
  EXPECT_TRUE(pointed.message.ends_with(
      " LIBGL_DRIVERS_PATH is set to \"/nonexistent\": unset it, or make it name the folder "
      "that holds the drivers."));
}

TEST(GraphicsCheck, TheFallbackSaysWhatItSwitchedOff) {
  FakeProbes fake{kWorks, kNode, "EGL_BAD_ALLOC", {}};
  // The message must carry both the node's path and the error text from the GBM probe.
  EXPECT_EQ(check_graphics(fake.probes(), {}).message,
            "Plumora: the graphics driver could not open a GBM display on /dev/dri/renderD128 "
            "(EGL_BAD_ALLOC); drawing without the engine's DMA-BUF renderer "
            "(WEBKIT_DISABLE_DMABUF_RENDERER=1), which may be slower.");
}

}  // namespace
}  // namespace plumora::shell
