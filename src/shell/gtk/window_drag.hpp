#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "core/result.hpp"
#include "shell/window.hpp"

namespace plumora::shell::gtk {

// Moves a window when its page asks to be dragged. The window manager needs the press that
// started the drag: on X11 its time, on Wayland the serial of the seat's press, which GDK takes
// from the device the press came from. The page cannot know either, so a copy of the web view's
// last primary press stands in while it is recent.
class WindowDrag {
 public:
  // Keeps a primary press on the web view for a drag the page may ask for next.
  void record_press(const GdkEventButton& event);
  // Starts moving `window` from `press`, or from the recorded press when there is a recent one.
  // A request that arrives once the button is up again is dropped.
  Result<void> start(GtkWindow* window, const PointerPress& press);

 private:
  std::unique_ptr<GdkEvent, decltype(&gdk_event_free)> last_press_{nullptr, gdk_event_free};
  gint64 last_press_time_us_ = 0;
};

}  // namespace plumora::shell::gtk
