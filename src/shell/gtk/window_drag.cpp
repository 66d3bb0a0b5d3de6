#include "shell/gtk/window_drag.hpp"

#include "shell/gtk/pointer.hpp"

namespace plumora::shell::gtk {

namespace {

// How long a recorded press may serve a start-dragging request.
constexpr gint64 kPressLifetimeUs = 5'000'000;

}  // namespace

void WindowDrag::record_press(const GdkEventButton& event) {
  if (event.type != GDK_BUTTON_PRESS || event.button != GDK_BUTTON_PRIMARY) return;
  last_press_.reset(gdk_event_copy(reinterpret_cast<const GdkEvent*>(&event)));
  last_press_time_us_ = g_get_monotonic_time();
}

Result<void> WindowDrag::start(GtkWindow* window, const PointerPress& press) {
  GdkDevice* device = nullptr;
  PointerPress from = press;
  if (last_press_ && g_get_monotonic_time() - last_press_time_us_ < kPressLifetimeUs) {
    const GdkEventButton& event = last_press_->button;
    device = gdk_event_get_device(last_press_.get());
    from = PointerPress{event.x_root, event.y_root, event.time, static_cast<int>(event.button)};
  } else if (press.time == 0) {
    return fail("There is no pointer press to start dragging from.");
  }
  if (device == nullptr) device = find_pointer(gtk_widget_get_display(GTK_WIDGET(window)));
  // A move that begins after the button came up leaves the window stuck to the pointer until
  // the next click, which it then swallows; a request that arrives that late is dropped.
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  const bool held =
      native != nullptr && pointer_button_held(GTK_WIDGET(window), device, from.button);
  last_press_.reset();
  if (!held) return {};
  gdk_window_begin_move_drag_for_device(native, device, from.button, static_cast<gint>(from.root_x),
                                        static_cast<gint>(from.root_y), from.time);
  return {};
}

}  // namespace plumora::shell::gtk
