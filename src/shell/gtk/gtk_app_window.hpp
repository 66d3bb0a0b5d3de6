#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/window_buttons.hpp"
#include "shell/window.hpp"
#include "shell/window_options.hpp"

namespace plumora::shell::gtk {

class GtkShell;
class PageRecovery;

// One GtkApplicationWindow holding one WebKitWebView. With an overlay title bar the page reaches
// the window's top edge and the window buttons (and the menu button) float over it.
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
  // Closed for the application (its page may still be unloading).
  bool is_closed() const { return retired_; }
  // Its GTK window is destroyed: nothing of it runs any more.
  bool is_destroyed() const { return destroyed_; }
  // The page the window shows, e.g. "index.html".
  const std::string& page() const { return options_.page; }
  void set_menu_model(GMenuModel* model);
  void iconify();
  // Opens the window's application menu from the keyboard; false when it has none.
  bool open_menu();
  // What the window's options allow the menu's Window items to do to it. Full screen is for
  // windows that may grow: a fixed-size window keeps its size.
  bool allows_minimize() const { return options_.minimizable; }
  bool allows_zoom() const { return options_.maximizable && options_.resizable; }
  bool allows_fullscreen() const { return allows_zoom(); }
  // Paints the web view's background in the app's current appearance, until its page paints.
  void apply_page_background();

 private:
  Result<void> build();
  Result<void> alive() const;
  int scale() const;
  void connect_signals();
  void load_page();
  void unload_then_destroy();
  // Destroys the window after a while if its page never lets it close.
  void arm_close_fallback();
  // Tells the application the window is gone and gives up its label.
  void retire();

  // Signal handlers.
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static void on_content_allocate(GtkWidget*, GdkRectangle*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_view_press(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer self);
  static void on_realize(GtkWidget*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                                    gpointer self);

  GtkShell& shell_;
  WindowOptions options_;
  GObjectPtr<GtkWidget> window_;
  GObjectPtr<GtkWidget> view_;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  GtkWidget* content_ = nullptr;            // the overlay or the view: what "inner" measures
  std::unique_ptr<WindowButtons> buttons_;  // the floating strip (overlay title bar)
  GtkWidget* header_bar_ = nullptr;         // the drawn title bar (otherwise)
  std::vector<SignalConnection> connections_;
  std::unique_ptr<PageRecovery> recovery_;  // reloads the page when its web process dies
  std::optional<PhysicalPosition> last_position_;
  std::optional<PhysicalSize> last_size_;
  // A copy of the primary press the view last received: a move begun from it names the press's
  // own device and time (Wayland compositors accept a move only for the seat's current press).
  std::unique_ptr<GdkEvent, decltype(&gdk_event_free)> last_press_{nullptr, gdk_event_free};
  gint64 last_press_time_us_ = 0;
  GdkWindowState window_state_ = GdkWindowState(0);
  bool destroyed_ = false;  // the GTK window is destroyed
  bool retired_ = false;    // the application has been told the window is gone
  bool closing_ = false;
  bool unloading_ = false;     // the page is being replaced by a blank one before the close
  std::string committed_uri_;  // the address of the document the page shows now
  guint close_fallback_source_ = 0;
};

}  // namespace plumora::shell::gtk
