#pragma once

#include <gtk/gtk.h>

#include <optional>

namespace plumora::shell::gtk {

// The pointer of the display's default seat; null on a display without a seat or without a
// pointer (a headless compositor, say), where asking GDK for either would only log criticals.
GdkDevice* find_pointer(GdkDisplay* display);

// Where the pointer is on the screen, in logical pixels; nothing without a pointer.
struct PointerSpot {
  GdkDevice* pointer;
  int x;
  int y;
};
std::optional<PointerSpot> pointer_on_screen(GdkDisplay* display);

// Whether button `button` (1 = primary) of `pointer` is down now over `widget`'s display, as
// the display server sees it; false without a pointer or before the widget is realised.
bool pointer_button_held(GtkWidget* widget, GdkDevice* pointer, int button);

}  // namespace plumora::shell::gtk
