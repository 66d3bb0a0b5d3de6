#pragma once

#include <cstdint>
#include <vector>

#include "core/result.hpp"
#include "shell/geometry.hpp"
#include "shell/window.hpp"
#include "window_state/window_state_flags.hpp"
#include "window_state/window_state_record.hpp"

namespace plumora::window_state {

// How much of a restored window's title bar stays inside the work area, so it can be grabbed.
inline constexpr std::int64_t kReachableTitleBar = 64;  // physical pixels

// Applies a saved record to a window: frame, position (only when a corner of the saved rectangle
// lies on a connected monitor; the pre-maximize position for a maximized record), inner size,
// maximize, full screen, then show and focus. The first failing window operation ends it.
// The size is fitted to the work area of that monitor (or of the first one) and the position
// kept where the title bar can be reached; maximized and full screen are restored only for a
// window that can be maximized, or resized, respectively.
Result<void> apply_record(shell::Window& window, const WindowStateRecord& record,
                          const std::vector<shell::Monitor>& monitors, WindowStateFlags flags);

// Updates `record` from the live window. Size and position are kept while the window is
// maximized, minimized or full screen, so they stay those of its last normal state; prev_x and
// prev_y are never touched. A failing query leaves `record` as it was.
Result<void> refresh_record(const shell::Window& window, WindowStateRecord& record,
                            WindowStateFlags flags);

// Whether the window counts as maximized for its resize events: framed, resizable and reporting
// maximized. A failing query counts as false.
bool counts_as_maximized(const shell::Window& window);

}  // namespace plumora::window_state
