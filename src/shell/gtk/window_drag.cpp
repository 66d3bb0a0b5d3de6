#include "shell/gtk/window_drag.hpp"

#include "shell/gtk/pointer.hpp"

namespace plumora::shell::gtk {

namespace {

// How long a recorded press may serve a start-dragging request.
constexpr gint64 kPressLifetimeUs = 5'000'000;

}  // namespace

void WindowDrag::record_press(const GdkEventButton& event) {
  if (event.type != GDK_BUTTON_PRESS || event.button != GDK_BUTTON_PRIMARY) return;
  last_press_ =
      PointerPress{event.x_root, event.y_root, event.time, static_cast<int>(event.button)};
  last_press_time_us_ = g_get_monotonic_time();
}

Result<void> WindowDrag::start(GtkWindow* window, const PointerPress& press) {
  PointerPress from = press;
  if (last_press_ && g_get_monotonic_time() - last_press_time_us_ < kPressLifetimeUs) {
    from = *last_press_;
  } else if (press.time == 0) {
    return fail("There is no pointer press to start dragging from.");
  }
  // A move that begins after the button came up leaves the window stuck to the pointer until
  // the next click, which it then swallows; a request that arrives that late is dropped.
  const bool held = pointer_button_held(GTK_WIDGET(window), from.button);
  last_press_.reset();
  if (!held) return {};
  gtk_window_begin_move_drag(window, from.button, static_cast<gint>(from.root_x),
                             static_cast<gint>(from.root_y), from.time);
  return {};
}

}  // namespace plumora::shell::gtk
