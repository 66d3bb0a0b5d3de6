#include "window_state/window_sync.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace plumora::window_state {

namespace {

using F = WindowStateFlags;

// The edges of a rectangle, wide enough for sums of any coordinates and sizes.
struct Edges {
  std::int64_t left, top, right, bottom;
  explicit Edges(const shell::PhysicalRect& rect)
      : left(rect.position.x),
        top(rect.position.y),
        right(left + rect.size.width),
        bottom(top + rect.size.height) {}
};

// The first monitor holding a corner of the saved rectangle, if any.
const shell::Monitor* monitor_of(const WindowStateRecord& record,
                                 const std::vector<shell::Monitor>& monitors) {
  const Edges saved(shell::PhysicalRect{{record.x, record.y}, {record.width, record.height}});
  const std::array<std::array<std::int64_t, 2>, 4> corners{{{saved.left, saved.top},
                                                            {saved.right, saved.top},
                                                            {saved.left, saved.bottom},
                                                            {saved.right, saved.bottom}}};
  const auto found = std::ranges::find_if(monitors, [&](const shell::Monitor& monitor) {
    return std::ranges::any_of(
        corners, [&](const auto& corner) { return monitor.rect.contains(corner[0], corner[1]); });
  });
  return found == monitors.end() ? nullptr : &*found;
}

bool query_or_false(const Result<bool>& answer) {
  return answer.value_or(false);
}

// A saved size no larger than the area it is shown in: an absurd one would leave the page
// without the memory to draw itself.
shell::PhysicalSize fit_size(shell::PhysicalSize size, const shell::PhysicalRect& area) {
  return {std::min(size.width, area.size.width), std::min(size.height, area.size.height)};
}

// How much of a title bar `width` wide must lie in the work area.
std::int64_t title_bar_reach(std::uint32_t width) {
  return std::min<std::int64_t>(kReachableTitleBar, width);
}

// Whether the window's top edge lies in `area` with at least kReachableTitleBar pixels of its
// width (all of it, if narrower), so the title bar can be grabbed there.
bool title_bar_in(shell::PhysicalPosition position, std::uint32_t width,
                  const shell::PhysicalRect& area) {
  const Edges edges(area);
  const std::int64_t overlap =
      std::min<std::int64_t>(edges.right, std::int64_t{position.x} + width) -
      std::max<std::int64_t>(edges.left, position.x);
  return position.y >= edges.top && position.y <= edges.bottom - kReachableTitleBar &&
         overlap >= title_bar_reach(width);
}

// The saved position where the title bar can be reached on some monitor; otherwise the nearest
// such position on `home`, the monitor the saved rectangle touches.
shell::PhysicalPosition reachable_position(shell::PhysicalPosition position, std::uint32_t width,
                                           const std::vector<shell::Monitor>& monitors,
                                           const shell::Monitor& home) {
  if (std::ranges::any_of(monitors, [&](const shell::Monitor& monitor) {
        return title_bar_in(position, width, monitor.usable_area());
      })) {
    return position;
  }
  const Edges area(home.usable_area());
  const std::int64_t reach = title_bar_reach(width);
  const std::int64_t x = std::clamp<std::int64_t>(position.x, area.left + reach - width,
                                                  std::max(area.left, area.right - reach));
  const std::int64_t y = std::clamp<std::int64_t>(
      position.y, area.top, std::max(area.top, area.bottom - kReachableTitleBar));
  return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

}  // namespace

Result<void> apply_record(shell::Window& window, const WindowStateRecord& saved,
                          const std::vector<shell::Monitor>& monitors, WindowStateFlags flags) {
  // A mode the window's options forbid is not restored (a fixed-size window neither maximizes
  // nor goes full screen); the record's other members still are.
  WindowStateRecord record = saved;
  if (!query_or_false(window.is_maximizable())) record.maximized = false;
  if (!query_or_false(window.is_resizable())) record.fullscreen = false;

  const shell::Monitor* on = monitor_of(record, monitors);
  const shell::Monitor* fit_on = on != nullptr ? on : (monitors.empty() ? nullptr : &monitors[0]);
  const shell::PhysicalSize size =
      fit_on != nullptr ? fit_size({record.width, record.height}, fit_on->usable_area())
                        : shell::PhysicalSize{record.width, record.height};

  if (flags.has(F::DECORATIONS)) {
    if (auto done = window.set_decorated(record.decorated); !done) return done;
  }
  if (flags.has(F::POSITION) && on != nullptr) {
    // A maximized window's x and y are those of the maximized frame; it goes back to where it
    // was before, so that unmaximizing it later returns it there.
    const shell::PhysicalPosition saved_position =
        record.maximized ? shell::PhysicalPosition{record.prev_x, record.prev_y}
                         : shell::PhysicalPosition{record.x, record.y};
    const auto target = reachable_position(saved_position, size.width, monitors, *on);
    if (auto done = window.set_outer_position(target); !done) return done;
  }
  if (flags.has(F::SIZE) && size.width > 0 && size.height > 0) {
    if (auto done = window.set_inner_size(size); !done) return done;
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

  auto fullscreen = window.is_fullscreen();
  if (!fullscreen) return std::unexpected(fullscreen.error());

  if (flags.has(F::MAXIMIZED)) next.maximized = *maximized;
  if (flags.has(F::FULLSCREEN)) next.fullscreen = *fullscreen;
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
  // Full screen, like maximized, keeps the last normal geometry: leaving it returns there.
  if (!*maximized && !*minimized && !*fullscreen) {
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
