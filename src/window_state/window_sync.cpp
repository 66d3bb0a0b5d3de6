#include "window_state/window_sync.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace plumora::window_state {

namespace {

using F = WindowStateFlags;

bool on_some_monitor(const WindowStateRecord& record, const std::vector<shell::Monitor>& monitors) {
  const std::int64_t left = record.x;
  const std::int64_t top = record.y;
  const std::int64_t right = left + record.width;
  const std::int64_t bottom = top + record.height;
  const std::array<std::array<std::int64_t, 2>, 4> corners{
      {{left, top}, {right, top}, {left, bottom}, {right, bottom}}};
  return std::ranges::any_of(monitors, [&](const shell::Monitor& monitor) {
    return std::ranges::any_of(
        corners, [&](const auto& corner) { return monitor.rect.contains(corner[0], corner[1]); });
  });
}

bool query_or_false(const Result<bool>& answer) {
  return answer.value_or(false);
}

}  // namespace

Result<void> apply_record(shell::Window& window, const WindowStateRecord& record,
                          const std::vector<shell::Monitor>& monitors, WindowStateFlags flags) {
  if (flags.has(F::DECORATIONS)) {
    if (auto done = window.set_decorated(record.decorated); !done) return done;
  }
  if (flags.has(F::POSITION) && on_some_monitor(record, monitors)) {
    // A maximized window's x and y are those of the maximized frame; it goes back to where it
    // was before, so that unmaximizing it later returns it there.
    const shell::PhysicalPosition target =
        record.maximized ? shell::PhysicalPosition{record.prev_x, record.prev_y}
                         : shell::PhysicalPosition{record.x, record.y};
    if (auto done = window.set_outer_position(target); !done) return done;
  }
  if (flags.has(F::SIZE)) {
    if (auto done = window.set_inner_size({record.width, record.height}); !done) return done;
  }
  if (flags.has(F::MAXIMIZED) && record.maximized) {
    if (auto done = window.maximize(); !done) return done;
  }
  if (flags.has(F::FULLSCREEN)) {
    if (auto done = window.set_fullscreen(record.fullscreen); !done) return done;
  }
  if (flags.has(F::VISIBLE) && record.visible) {
    if (auto done = window.show(); !done) return done;
    if (auto done = window.set_focus(); !done) return done;
  }
  return {};
}

Result<void> refresh_record(const shell::Window& window, WindowStateRecord& record,
                            WindowStateFlags flags) {
  WindowStateRecord next = record;
  auto maximized = window.is_maximized();
  if (!maximized) return std::unexpected(maximized.error());
  auto minimized = window.is_minimized();
  if (!minimized) return std::unexpected(minimized.error());

  if (flags.has(F::MAXIMIZED)) next.maximized = *maximized;
  if (flags.has(F::FULLSCREEN)) {
    auto fullscreen = window.is_fullscreen();
    if (!fullscreen) return std::unexpected(fullscreen.error());
    next.fullscreen = *fullscreen;
  }
  if (flags.has(F::DECORATIONS)) {
    auto decorated = window.is_decorated();
    if (!decorated) return std::unexpected(decorated.error());
    next.decorated = *decorated;
  }
  if (flags.has(F::VISIBLE)) {
    auto visible = window.is_visible();
    if (!visible) return std::unexpected(visible.error());
    next.visible = *visible;
  }
  if (!*maximized && !*minimized) {
    if (flags.has(F::SIZE)) {
      auto size = window.inner_size();
      if (!size) return std::unexpected(size.error());
      if (size->width > 0 && size->height > 0) {
        next.width = size->width;
        next.height = size->height;
      }
    }
    if (flags.has(F::POSITION)) {
      auto position = window.outer_position();
      if (!position) return std::unexpected(position.error());
      next.x = position->x;
      next.y = position->y;
    }
  }
  record = next;
  return {};
}

bool counts_as_maximized(const shell::Window& window) {
  return query_or_false(window.is_decorated()) && query_or_false(window.is_resizable()) &&
         query_or_false(window.is_maximized());
}

}  // namespace plumora::window_state
