/*
 * Finds a display's pointer device and reads its screen position and button state; a missing
 * display, seat or pointer yields null, an empty result or false.
 */
#include "shell/gtk/pointer.hpp"

namespace plumora::shell::gtk {

GdkDevice* find_pointer(GdkDisplay* display) {
  if (display == nullptr) return nullptr;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  if (seat == nullptr) return nullptr;
  return gdk_seat_get_pointer(seat);
}

std::optional<PointerSpot> pointer_on_screen(GdkDisplay* display) {
  GdkDevice* pointer = find_pointer(display);
  if (pointer == nullptr) return std::nullopt;
  PointerSpot spot{pointer, 0, 0};
  gdk_device_get_position(pointer, nullptr, &spot.x, &spot.y);
  return spot;
}

bool pointer_button_held(GtkWidget* widget, GdkDevice* pointer, int button) {
  if (widget == nullptr || button < 1 || button > 5) return false;
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window == nullptr || pointer == nullptr) return false;
  GdkModifierType state{};
  gdk_window_get_device_position(window, pointer, nullptr, nullptr, &state);
  // GDK's five button masks are adjacent bits, so button 3 tests GDK_BUTTON1_MASK shifted by two,
  // which is GDK_BUTTON3_MASK.
  return (state & (GDK_BUTTON1_MASK << (button - 1))) != 0;
}

}  // namespace plumora::shell::gtk
