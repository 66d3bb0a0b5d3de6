#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "shell/geometry.hpp"

namespace plumora::shell {

// A primary-button press the page reacted to, forwarded so the window manager can start a move.
struct PointerPress {
  double root_x = 0;
  double root_y = 0;
  std::uint32_t time = 0;
  int button = 1;
};

// One top-level window holding exactly one web view. All calls run on the main thread.
// Geometry is in physical pixels; a query or change the platform refuses is an error value.
class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  // State queries.
  virtual Result<PhysicalSize> inner_size() const = 0;
  virtual Result<PhysicalSize> outer_size() const = 0;
  virtual Result<PhysicalPosition> inner_position() const = 0;
  virtual Result<PhysicalPosition> outer_position() const = 0;
  virtual Result<double> scale_factor() const = 0;
  virtual Result<bool> is_maximized() const = 0;
  virtual Result<bool> is_minimized() const = 0;
  virtual Result<bool> is_fullscreen() const = 0;
  virtual Result<bool> is_visible() const = 0;
  virtual Result<bool> is_decorated() const = 0;
  virtual Result<bool> is_resizable() const = 0;
  virtual Result<bool> is_maximizable() const = 0;
  virtual Result<bool> is_minimizable() const = 0;
  virtual Result<bool> is_closable() const = 0;
  virtual Result<bool> is_focused() const = 0;
  virtual Result<std::string> title() const = 0;

  // State changes.
  virtual Result<void> set_decorated(bool decorated) = 0;
  virtual Result<void> set_outer_position(PhysicalPosition position) = 0;
  virtual Result<void> set_inner_size(PhysicalSize size) = 0;
  virtual Result<void> maximize() = 0;
  virtual Result<void> toggle_maximize() = 0;
  virtual Result<void> set_fullscreen(bool fullscreen) = 0;
  virtual Result<void> show() = 0;
  virtual Result<void> set_focus() = 0;
  virtual Result<void> start_dragging(const PointerPress& press) = 0;
  // Asks the window to close, as its close button does (close-requested runs first).
  virtual Result<void> close() = 0;

  // Shows or hides the window buttons that float over the page (and the menu button beside them).
  virtual void set_window_buttons_visible(bool visible) = 0;

  // Hands an event to the view's listener `handler_id`; `event_json` is the listener's argument.
  virtual void deliver_to_view(std::uint64_t handler_id, const std::string& event_json) = 0;
};

}  // namespace plumora::shell
