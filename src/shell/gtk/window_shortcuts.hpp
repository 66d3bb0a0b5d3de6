#pragma once

#include <gtk/gtk.h>

#include "shell/gtk/gobject_ptr.hpp"

namespace plumora::shell::gtk {

// Keys a desktop application answers without a menu item of its own: Ctrl+W closes the focused
// window as its close button does, F10 opens the focused window's application menu. Both act on
// the application's active window; a window without a menu ignores F10.
void install_window_shortcuts(GtkApplication* app);

// Keys one window answers before its page sees them: Escape leaves full screen, as in other
// desktop applications. Connects to the window's key presses.
SignalConnection connect_window_keys(GtkWidget* window);

}  // namespace plumora::shell::gtk
