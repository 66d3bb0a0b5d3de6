#pragma once

#include <gtk/gtk.h>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/window_options.hpp"

namespace plumora::shell::gtk {

// The window menu a secondary click on a title bar opens: the window manager's own where it
// offers one; otherwise the same items GTK's title bars show then (restore, move, resize,
// minimise, maximize, always on top, close), limited to what the window's options allow.
class WindowMenu {
 public:
  WindowMenu() = default;
  ~WindowMenu();
  WindowMenu(const WindowMenu&) = delete;
  WindowMenu& operator=(const WindowMenu&) = delete;

  void popup(GtkWindow* window, const WindowOptions& options, GdkEvent* event);

 private:
  void popup_fallback(GtkWindow* window, const WindowOptions& options, GdkEvent* event);

  GObjectPtr<GtkWidget> menu_;
};

}  // namespace plumora::shell::gtk
