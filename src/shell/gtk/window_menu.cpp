/*
 * Shows the menu for a window's title bar, preferably the window manager's own. Where that is not
 * to be had, popup_fallback() builds a GTK menu from the window's present state and its options.
 * The menu is built afresh for each fallback popup, so its items need no updating; `menu_` holds
 * the latest one until the next replaces it or the owner goes.
 */
#include "shell/gtk/window_menu.hpp"

#include "shell/gtk/pointer.hpp"

namespace plumora::shell::gtk {

namespace {

GdkWindowState state_of(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

// A move or resize led by the keyboard (button 0), from where the pointer is.
void begin_keyboard_drag(GtkWindow* window, bool resize) {
  // Without a native window or a pointer there is nothing to drag from, and the request is quietly
  // dropped.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk == nullptr) return;
  const auto spot = pointer_on_screen(gtk_widget_get_display(GTK_WIDGET(window)));
  if (!spot) return;
  if (resize) {
    gdk_window_begin_resize_drag_for_device(gdk, GDK_WINDOW_EDGE_SOUTH_EAST, spot->pointer, 0,
                                            spot->x, spot->y, GDK_CURRENT_TIME);
  } else {
    gdk_window_begin_move_drag_for_device(gdk, spot->pointer, 0, spot->x, spot->y,
                                          GDK_CURRENT_TIME);
  }
}

using WindowAction = void (*)(GtkWindow*);

GtkWidget* add_item(GtkWidget* menu, GtkWindow* window, const char* label, bool sensitive,
                    WindowAction action) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
  gtk_widget_set_sensitive(item, sensitive);
  // Swapped, the handler gets the window as its first argument, so GTK functions such as
  // gtk_window_close serve as actions directly.
  g_signal_connect_swapped(item, "activate", G_CALLBACK(action), window);
  gtk_widget_show(item);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

void add_separator(GtkWidget* menu) {
  GtkWidget* separator = gtk_separator_menu_item_new();
  gtk_widget_show(separator);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), separator);
}

}  // namespace

WindowMenu::~WindowMenu() {
  // Dropping our reference would not be enough: GTK holds others on an attached menu, and
  // destroying it makes GTK let go of them.
  if (menu_) gtk_widget_destroy(menu_.get());
}

void WindowMenu::popup(GtkWindow* window, const WindowOptions& options, GdkEvent* event) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // GDK answers false when the window system cannot show such a menu, and only then is our own
  // built.
  if (gdk != nullptr && gdk_window_show_window_menu(gdk, event)) return;
  popup_fallback(window, options, event);
}

void WindowMenu::popup_fallback(GtkWindow* window, const WindowOptions& options, GdkEvent* event) {
  if (menu_) gtk_widget_destroy(menu_.get());
  menu_ = GObjectPtr<GtkWidget>(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
  GtkWidget* menu = menu_.get();
  gtk_style_context_add_class(gtk_widget_get_style_context(menu), GTK_STYLE_CLASS_CONTEXT_MENU);
  gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(window), nullptr);

  const GdkWindowState state = state_of(window);
  const bool maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  const bool fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  // A maximized window, for instance, has `free` false: Restore can be chosen, while Move, Resize
  // and Maximize are greyed out. In full screen without the maximized state, Restore, Minimize and
  // Always on Top are greyed out as well, which leaves Close, if the options allow it.
  const bool free = !maximized && !fullscreen;
  const bool resizable = options.resizable;

  add_item(menu, window, "_Restore", maximized, gtk_window_unmaximize);
  add_item(
      menu, window, "_Move", free, +[](GtkWindow* target) { begin_keyboard_drag(target, false); });
  add_item(
      menu, window, "Resi_ze", free && resizable,
      +[](GtkWindow* target) { begin_keyboard_drag(target, true); });
  add_item(menu, window, "Mi_nimize", options.minimizable && !fullscreen, gtk_window_iconify);
  add_item(menu, window, "Ma_ximize", may_zoom(options) && free, gtk_window_maximize);
  add_separator(menu);
  GtkWidget* above = gtk_check_menu_item_new_with_mnemonic("Always on _Top");
  // Set before "toggled" is connected: the other way round, building the menu for a window already
  // kept above would fire the handler.
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(above), (state & GDK_WINDOW_STATE_ABOVE) != 0);
  gtk_widget_set_sensitive(above, !fullscreen);
  g_signal_connect(above, "toggled", G_CALLBACK(+[](GtkCheckMenuItem* item, gpointer target) {
                     gtk_window_set_keep_above(GTK_WINDOW(target),
                                               gtk_check_menu_item_get_active(item));
                   }),
                   window);
  gtk_widget_show(above);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), above);
  add_separator(menu);
  add_item(menu, window, "_Close", options.closable, gtk_window_close);

  // `event` is the press that asked for the menu; GTK takes the pointer's position from it.
  gtk_menu_popup_at_pointer(GTK_MENU(menu), event);
}

}  // namespace plumora::shell::gtk
