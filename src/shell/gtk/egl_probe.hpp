#pragma once

#include "shell/graphics_check.hpp"

namespace plumora::shell::gtk {

// The probes of this machine's EGL: each opens the display the engine would open, initialises
// it and lets it go again. The GL libraries' own complaints are kept off standard error while
// they run: what failed is in the answer.
GraphicsProbes egl_probes();

}  // namespace plumora::shell::gtk
