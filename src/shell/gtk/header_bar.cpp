/*
 * Builds a window's GTK header bar with the buttons its options permit, and later hides or shows
 * those buttons as a group.
 */
#include "shell/gtk/header_bar.hpp"

#include <string>

namespace plumora::shell::gtk {

GtkWidget* make_header_bar(const WindowOptions& options) {
  GtkWidget* header = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(header), options.title.c_str());
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header), TRUE);
  // Names after the colon sit at the bar's end; a closable window that can neither minimise nor
  // zoom gets ":close".
  std::string layout = ":";
  if (options.minimizable) layout += "minimize,";
  if (may_zoom(options)) layout += "maximize,";
  if (options.closable) layout += "close";
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(header), layout.c_str());
  gtk_widget_show(header);
  return header;
}

void set_header_bar_buttons_visible(GtkWidget* header_bar, bool visible) {
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header_bar), visible);
}

}  // namespace plumora::shell::gtk
