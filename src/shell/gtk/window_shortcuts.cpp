/*
 * Gives the application its Ctrl+W and F10 shortcuts and each connected window its Escape key. The
 * shortcuts are application actions that look up the active window when they fire, so one
 * registration serves every window. Escape is instead a key-press handler on a single window,
 * since it must pass through to the page unless that window is in full screen.
 */
#include "shell/gtk/window_shortcuts.hpp"

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/gtk_app_window.hpp"

namespace plumora::shell::gtk {

namespace {

using WindowAction = void (*)(GtkWindow* active);

void add_shortcut(GtkApplication* app, const char* name, const char* accelerator,
                  WindowAction action) {
  auto simple = adopt(g_simple_action_new(name, nullptr));
  // The plain function pointer travels as the signal's user data, so there is nothing to free when
  // the action goes away.
  g_signal_connect(
      simple.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
        auto* application = GTK_APPLICATION(g_application_get_default());
        GtkWindow* active =
            application != nullptr ? gtk_application_get_active_window(application) : nullptr;
        if (active != nullptr) reinterpret_cast<WindowAction>(data)(active);
      }),
      reinterpret_cast<gpointer>(action));
  // The action map takes its own reference, so the action outlives `simple`.
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(simple.get()));
  const char* accels[] = {accelerator, nullptr};
  const std::string detailed = std::string("app.") + name;
  gtk_application_set_accels_for_action(app, detailed.c_str(), accels);
}

gboolean on_window_key(GtkWidget* widget, GdkEventKey* event, gpointer) {
  // The mask drops lock keys, so Escape still works with Num Lock on, while Shift+Escape goes to
  // the page.
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval != GDK_KEY_Escape || modifiers != 0) return FALSE;
  GtkAppWindow* window = GtkAppWindow::from(GTK_WINDOW(widget));
  // A failed full-screen query counts as "not in full screen" and lets the key through.
  if (window == nullptr || !window->is_fullscreen().value_or(false)) return FALSE;
  gtk_window_unfullscreen(window->gtk_window());
  return TRUE;
}

}  // namespace

void install_window_shortcuts(GtkApplication* app) {
  add_shortcut(app, "close-window", "<Primary>w", gtk_window_close);
  add_shortcut(
      app, "open-menu", "F10", +[](GtkWindow* active) {
        if (GtkAppWindow* window = GtkAppWindow::from(active)) (void)window->open_menu();
      });
}

SignalConnection connect_window_keys(GtkWidget* window) {
  return connect(window, "key-press-event", on_window_key, nullptr);
}

}  // namespace plumora::shell::gtk
