#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/window_menu.hpp"
#include "shell/window_options.hpp"

namespace plumora::shell::gtk {

// The window buttons that float over a page reaching the window's top edge: close, minimise and
// maximize (restore while maximized) at the left, the application menu at the right, as GTK's
// own title bars show them. In full screen the strip offers what works there: close, leave full
// screen and the menu. The page's title bar decides when the strip shows; an open menu keeps it.
class WindowButtons {
 public:
  struct Actions {
    std::function<void()> toggle_maximize;
  };

  WindowButtons(GtkWindow* window, GtkOverlay* overlay, const WindowOptions& options,
                Actions actions);
  ~WindowButtons();
  WindowButtons(const WindowButtons&) = delete;
  WindowButtons& operator=(const WindowButtons&) = delete;

  void set_menu_model(GMenuModel* model);
  // What the page asked for: the strip shows and hides with its title bar.
  void set_wanted_visible(bool visible);
  // Follows the window's maximized and full-screen states.
  void follow_state(GdkWindowState state);
  // Opens the application menu as F10 does, showing the strip while the menu is open. Answers
  // whether there is a menu to open.
  bool open_menu();
  // A secondary press on the page's title bar (while it shows) opens the window menu, as on
  // GTK's own title bars. Answers whether it took the press.
  bool handle_bar_press(GdkEventButton* event);

 private:
  GtkWidget* add_button(const char* icon, const char* style_class, const char* name);
  void apply_visibility();
  void popup_menu_now();
  static void on_menu_toggled(GtkToggleButton*, gpointer self);
  static void on_menu_allocated(GtkWidget*, GdkRectangle*, gpointer self);

  GtkWindow* window_;
  WindowOptions options_;
  Actions actions_;
  GtkWidget* strip_ = nullptr;
  GtkWidget* close_ = nullptr;
  GtkWidget* minimize_ = nullptr;
  GtkWidget* maximize_ = nullptr;
  GtkWidget* leave_fullscreen_ = nullptr;
  GtkWidget* menu_button_ = nullptr;
  bool has_menu_ = false;
  bool wanted_visible_ = true;
  // F10 asked for the menu while its button was hidden: it opens once the button has its place.
  bool menu_requested_ = false;
  guint open_source_ = 0;
  GdkWindowState state_ = GdkWindowState(0);
  WindowMenu window_menu_;
  std::vector<SignalConnection> connections_;
};

}  // namespace plumora::shell::gtk
