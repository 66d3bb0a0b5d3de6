/*
 * Carries out window commands from the menu on GTK's own list of the application's windows. Hide
 * and Show All walk that list, while the remaining actions take the active window and do nothing
 * when it is not a GtkAppWindow or its options forbid them.
 */
#include "shell/gtk/window_actions.hpp"

#include "shell/gtk/gtk_app_window.hpp"

namespace plumora::shell::gtk {

namespace {

// A window that is not realised has no GdkWindow yet and counts as not full screen.
bool is_fullscreen(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

}  // namespace

void present_all_windows(GtkApplication* app) {
  for (GList* item = gtk_application_get_windows(app); item != nullptr; item = item->next) {
    if (GtkAppWindow* window = GtkAppWindow::from(GTK_WINDOW(item->data))) {
      window->present_unless_closing();
    }
  }
}

void run_window_action(GtkApplication* app, SystemAction action) {
  GtkWindow* active = gtk_application_get_active_window(app);
  GtkAppWindow* target = GtkAppWindow::from(active);
  switch (action) {
    case SystemAction::kHide:
      // Goes through plain GtkWindows and does not ask for `minimizable`, unlike Minimize below.
      for (GList* item = gtk_application_get_windows(app); item != nullptr; item = item->next) {
        gtk_window_iconify(GTK_WINDOW(item->data));
      }
      break;
    case SystemAction::kShowAll:
      present_all_windows(app);
      break;
    case SystemAction::kMinimize:
      if (target != nullptr && target->options().minimizable) gtk_window_iconify(active);
      break;
    case SystemAction::kZoom:
      if (target != nullptr) (void)target->toggle_maximize();
      break;
    case SystemAction::kFullscreen:
      // The same condition guards both directions, entering full screen and leaving it.
      if (target != nullptr && may_zoom(target->options())) {
        if (is_fullscreen(active)) {
          gtk_window_unfullscreen(active);
        } else {
          gtk_window_fullscreen(active);
        }
      }
      break;
  }
}

}  // namespace plumora::shell::gtk
