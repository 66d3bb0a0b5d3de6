#pragma once

#include <gtk/gtk.h>

#include "shell/window_options.hpp"

namespace plumora::shell::gtk {

// The title bar of a window that shows its title: GTK's header bar with the window buttons its
// options allow (a fixed-size window gets no maximize button, a window that may not be
// minimised no minimise button).
GtkWidget* make_header_bar(const WindowOptions& options);

// Shows or hides the header bar's window buttons, as the page's window-button command asks.
void set_header_bar_buttons_visible(GtkWidget* header_bar, bool visible);

}  // namespace plumora::shell::gtk
