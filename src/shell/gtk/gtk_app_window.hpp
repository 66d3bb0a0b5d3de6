#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/window_buttons.hpp"
#include "shell/gtk/window_drag.hpp"
#include "shell/window.hpp"
#include "shell/window_options.hpp"

namespace plumora::shell::gtk {

class BridgeTransport;
class GtkShell;
class PageNavigation;
class PageRecovery;
class WindowCloser;

// One GtkApplicationWindow holding one WebKitWebView. With an overlay title bar the page reaches
// the window's top edge and the window buttons (and the menu button) float over it. Its jobs
// live beside it: the bridge transport, the navigation rules, the close sequence and dragging;
// the geometry and state of the Window interface are in gtk_app_window_geometry.cpp.
class GtkAppWindow final : public Window {
  struct Passkey {};

 public:
  static Result<std::unique_ptr<GtkAppWindow>> create(GtkShell& shell,
                                                      const WindowOptions& options);
  GtkAppWindow(Passkey, GtkShell& shell, WindowOptions options);
  ~GtkAppWindow() override;
  GtkAppWindow(const GtkAppWindow&) = delete;
  GtkAppWindow& operator=(const GtkAppWindow&) = delete;

  // Window
  const std::string& label() const override { return options_.label; }
  Result<PhysicalSize> inner_size() const override;
  Result<PhysicalSize> outer_size() const override;
  Result<PhysicalPosition> inner_position() const override;
  Result<PhysicalPosition> outer_position() const override;
  Result<double> scale_factor() const override;
  Result<bool> is_maximized() const override;
  Result<bool> is_minimized() const override;
  Result<bool> is_fullscreen() const override;
  Result<bool> is_visible() const override;
  Result<bool> is_decorated() const override;
  Result<bool> is_resizable() const override;
  Result<bool> is_maximizable() const override;
  Result<bool> is_minimizable() const override;
  Result<bool> is_closable() const override;
  Result<bool> is_focused() const override;
  Result<std::string> title() const override;
  Result<void> set_decorated(bool decorated) override;
  Result<void> set_outer_position(PhysicalPosition position) override;
  Result<void> set_inner_size(PhysicalSize size) override;
  Result<void> maximize() override;
  // The one zoom toggle: the zoom button, a double-click on the title bar and the menu's Zoom.
  Result<void> toggle_maximize() override;
  Result<void> set_fullscreen(bool fullscreen) override;
  Result<void> show() override;
  Result<void> set_focus() override;
  Result<void> start_dragging(const PointerPress& press) override;
  Result<void> close() override;
  void set_window_buttons_visible(bool visible) override;
  void deliver_to_view(std::uint64_t handler_id, const std::string& event_json) override;

  // The application's window behind a GTK window; null for windows that are not ours.
  static GtkAppWindow* from(GtkWindow* window);

  GtkWindow* gtk_window() const { return GTK_WINDOW(window_.get()); }
  WebKitWebView* web_view() const { return WEBKIT_WEB_VIEW(view_.get()); }
  // The overlay the view lies in: what is added to it shows over the page.
  GtkOverlay* page_layer() const { return GTK_OVERLAY(content_); }
  // Closed for the application (its page may still be unloading).
  bool is_closed() const;
  // Its GTK window is destroyed: nothing of it runs any more.
  bool is_destroyed() const;
  // Brings the window forward unless it is on its way out; Show All and a second launch.
  void present_unless_closing();
  // The page the window shows, e.g. "index.html".
  const std::string& page() const { return options_.page; }
  const WindowOptions& options() const { return options_; }
  GtkShell& shell() const { return shell_; }
  WindowCloser& closer() const { return *closer_; }
  // The address of the document the page shows now.
  const std::string& committed_uri() const;
  void set_menu_model(GMenuModel* model);
  // Opens the window's application menu from the keyboard; false when it has none.
  bool open_menu();
  // Paints the web view's background in the app's current appearance, until its page paints.
  void apply_page_background();

 private:
  Result<void> build();
  void build_view();
  Result<void> alive() const;
  int scale() const;
  // A size in GTK's logical pixels, in physical ones; a negative side counts as 0.
  PhysicalSize physical(int width, int height) const;
  void connect_signals();

  // Signal handlers; the geometry's are in gtk_app_window_geometry.cpp.
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static void on_content_allocate(GtkWidget*, GdkRectangle*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_view_press(GtkWidget*, GdkEventButton*, gpointer self);
  static void on_realize(GtkWidget*, gpointer self);

  GtkShell& shell_;
  WindowOptions options_;
  GObjectPtr<GtkWidget> window_;
  GObjectPtr<GtkWidget> view_;
  GtkWidget* content_ = nullptr;            // the overlay holding the view: what "inner" measures
  std::unique_ptr<WindowButtons> buttons_;  // the floating strip (overlay title bar)
  GtkWidget* header_bar_ = nullptr;         // the drawn title bar (otherwise)
  std::vector<SignalConnection> connections_;
  std::unique_ptr<BridgeTransport> transport_;  // script messages in, events out
  std::unique_ptr<WindowCloser> closer_;        // the close sequence
  std::unique_ptr<PageNavigation> navigation_;  // what the page may load; load progress
  std::unique_ptr<PageRecovery> recovery_;      // reloads the page when its web process dies
  WindowDrag drag_;
  std::optional<PhysicalPosition> last_position_;
  std::optional<PhysicalSize> last_size_;
  GdkWindowState window_state_ = GdkWindowState(0);
};

}  // namespace plumora::shell::gtk
