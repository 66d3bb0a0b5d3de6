#pragma once

#include <gtk/gtk.h>

#include "shell/menu_model.hpp"

namespace plumora::shell::gtk {

// Runs one of the menu's Window items. Hide and Show All act on every window of the
// application; the others on its active window, and only where that window's options allow
// (the settings window can neither be minimised, zoomed nor put in full screen).
void run_window_action(GtkApplication* app, SystemAction action);

// Brings every window of the application forward except those on their way out: Show All and a
// second launch.
void present_all_windows(GtkApplication* app);

}  // namespace plumora::shell::gtk
