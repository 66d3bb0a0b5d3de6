/*
 * Builds one GTK window around a web view and ties its helpers together. create() runs build(),
 * which makes the window, the message transport, the view and its overlay in that order;
 * connect_signals() then makes the closer, the navigation and the recovery, and only after that is
 * the page requested. The helpers hold on to this object, so the destructor drops them before the
 * GTK window. Once the closer reports the window retired, calls from the application fail or do
 * nothing, though the GTK window may still exist.
 */
#include "shell/gtk/gtk_app_window.hpp"

#include <gdk/gdkwayland.h>

#include "core/startup_marks.hpp"
#include "core/text.hpp"
#include "shell/gtk/bridge_transport.hpp"
#include "shell/gtk/chrome_theme.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/header_bar.hpp"
#include "shell/gtk/page_navigation.hpp"
#include "shell/gtk/page_recovery.hpp"
#include "shell/gtk/window_closer.hpp"
#include "shell/gtk/window_shortcuts.hpp"

namespace plumora::shell::gtk {

namespace {

// Where a GTK window keeps the application's window that owns it.
constexpr const char* kOwnerKey = "plumora-app-window";

// Disconnects itself after the first map, so hiding and showing the window again adds no second
// mark. FALSE lets other handlers see the event.
gboolean on_first_map(GtkWidget* widget, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  mark_startup(concat("[", window->label(), "] window mapped"));
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_first_map), self);
  return FALSE;
}

}  // namespace

Result<std::unique_ptr<GtkAppWindow>> GtkAppWindow::create(GtkShell& shell,
                                                           const WindowOptions& options) {
  // The constructor cannot report an error, so the work that may fail sits in build(). When that
  // fails, the half-built window is destroyed here, which is why the destructor checks closer_ and
  // window_ for null.
  auto window = std::make_unique<GtkAppWindow>(Passkey{}, shell, options);
  if (auto built = window->build(); !built) return std::unexpected(built.error());
  return window;
}

GtkAppWindow::GtkAppWindow(Passkey, GtkShell& shell, WindowOptions options)
    : shell_(shell), options_(std::move(options)) {}

GtkAppWindow::~GtkAppWindow() {
  // Every job lets go of its signals before the GTK window goes.
  recovery_.reset();
  navigation_.reset();
  transport_.reset();
  // Must be read before closer_ is reset, because the answer lives in the closer's sequence. It
  // keeps a GTK window that is already destroyed from being destroyed again.
  const bool destroyed = closer_ && closer_->sequence().is_destroyed();
  closer_.reset();
  connections_.clear();
  if (!destroyed && window_) gtk_widget_destroy(window_.get());
}

Result<void> GtkAppWindow::build() {
  mark_startup(concat("[", options_.label, "] window building"));
  GtkApplication* app = GTK_APPLICATION(g_application_get_default());
  if (app == nullptr) return fail("The application is not running.");
  // GTK itself owns the first reference to a toplevel window, so this adds one of our own. It
  // keeps the pointer valid after gtk_widget_destroy, when GTK gives up its reference.
  window_ = retain(gtk_application_window_new(app));
  GtkWindow* window = gtk_window();
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
  gtk_window_set_title(window, options_.title.c_str());
  gtk_window_set_resizable(window, options_.resizable);
  gtk_window_set_deletable(window, options_.closable);
  gtk_window_set_decorated(window, options_.decorations);
  gtk_window_set_accept_focus(window, TRUE);
  gtk_window_set_focus_on_map(window, options_.focused);
  // A Wayland compositor places windows itself; GTK's centring would only ask the seat where
  // the pointer is, and a display without a seat has none to answer.
  if (options_.centered && !GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(window_.get()))) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }

  // A plain back pointer that from() reads; it owns nothing, and GTK does not free it.
  g_object_set_data(G_OBJECT(window), kOwnerKey, this);
  ChromeTheme::style_window(window_.get());
  // The window manager keeps a window above the one it belongs to and brings it back with it.
  if (!options_.transient_for.empty()) {
    // find_window skips closed windows, so a parent that is unknown or already closed leaves this
    // window without one. The cast relies on the shell holding only GtkAppWindow objects.
    if (auto* parent = static_cast<GtkAppWindow*>(shell_.find_window(options_.transient_for))) {
      gtk_window_set_transient_for(window, parent->gtk_window());
    }
  }

  if (options_.overlay_titlebar) {
    // An empty, never shown title-bar widget: client-side decoration without a drawn bar.
    gtk_window_set_titlebar(window, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  } else {
    header_bar_ = make_header_bar(options_);
    gtk_window_set_titlebar(window, header_bar_);
  }

  // Comes before the view, which takes the transport's content manager when it is constructed and
  // cannot be given another later.
  transport_ = std::make_unique<BridgeTransport>(*this);
  const bool developer = !shell_.options().dev_server_url.empty();
  // No page cache: a page kept for going back would be hidden instead of unloaded when its window
  // closes, and its unload handlers would never run.
  auto settings = adopt(webkit_settings_new_with_settings(
      "enable-javascript", TRUE, "enable-webgl", TRUE, "enable-developer-extras", developer,
      "javascript-can-open-windows-automatically", FALSE, "enable-back-forward-navigation-gestures",
      FALSE, "enable-page-cache", FALSE, nullptr));
  // Under test automation the views' console goes to standard output, where the tests read it.
  if (shell_.options().automation) {
    webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), TRUE);
  }
  // A new widget starts with a floating reference. Sinking it makes that reference ours, so the
  // overlay takes its own when the view is added, and view_ stays valid if the overlay lets go.
  view_ = GObjectPtr<GtkWidget>(GTK_WIDGET(g_object_ref_sink(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", shell_.web_context(), "user-content-manager",
      transport_->content_manager(), "settings", settings.get(), "is-controlled-by-automation",
      shell_.options().automation, nullptr))));
  gtk_widget_show(view_.get());
  apply_page_background();

  // The view lies in an overlay, which carries the floating buttons and the native notices.
  content_ = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(content_), view_.get());
  if (options_.overlay_titlebar) {
    // The callback captures this, so the buttons must not outlive the window object. The result is
    // dropped: on a closed window the toggle fails and nothing happens.
    buttons_ = std::make_unique<WindowButtons>(
        window, GTK_OVERLAY(content_), options_,
        WindowButtons::Actions{.toggle_maximize = [this] { (void)toggle_maximize(); }});
    buttons_->set_menu_model(shell_.menu_model());
  }
  // GTK sizes a window that cannot be resized by what its content requests and ignores the default
  // size, so a fixed size has to be requested on the content.
  if (!options_.resizable) {
    gtk_widget_set_size_request(content_, options_.width, options_.height);
  } else {
    gtk_window_set_default_size(window, options_.width, options_.height);
  }
  gtk_widget_show(content_);
  gtk_container_add(GTK_CONTAINER(window), content_);

  // Must precede load_own_page(), because navigation_ is created in here.
  connect_signals();
  g_signal_connect(window_.get(), "map-event", G_CALLBACK(on_first_map), this);
  navigation_->load_own_page();
  mark_startup(concat("[", options_.label, "] page requested"));
  return {};
}

// Gives null for a GTK window without the key, such as a dialog, because g_object_get_data answers
// null for unset data.
GtkAppWindow* GtkAppWindow::from(GtkWindow* window) {
  if (window == nullptr) return nullptr;
  return static_cast<GtkAppWindow*>(g_object_get_data(G_OBJECT(window), kOwnerKey));
}

// The close sequence starts once the window is built; until then the window is open.
bool GtkAppWindow::is_closed() const {
  return closer_ != nullptr && closer_->sequence().is_retired();
}

bool GtkAppWindow::is_destroyed() const {
  return closer_ != nullptr && closer_->sequence().is_destroyed();
}

void GtkAppWindow::present_unless_closing() {
  if (closer_ == nullptr || !closer_->sequence().is_presentable()) return;
  gtk_window_present_with_time(gtk_window(), gtk_get_current_event_time());
}

const std::string& GtkAppWindow::committed_uri() const {
  // The reference points into navigation_, so this may be called only after a successful build().
  return navigation_->committed_uri();
}

void GtkAppWindow::set_menu_model(GMenuModel* model) {
  if (buttons_) buttons_->set_menu_model(model);
}

bool GtkAppWindow::open_menu() {
  return !is_closed() && buttons_ && buttons_->open_menu();
}

void GtkAppWindow::apply_page_background() {
  // Also called on realize and when the appearance changes, so it has to tolerate a closed window
  // and a shell whose theme is not set up.
  if (is_closed() || shell_.chrome() == nullptr) return;
  const GdkRGBA background = shell_.chrome()->page_background();
  webkit_web_view_set_background_color(web_view(), &background);
  ChromeTheme::set_native_background(window_.get(), background);
}

void GtkAppWindow::connect_signals() {
  gpointer self = this;
  connections_.push_back(connect(window_.get(), "configure-event", on_configure, self));
  connections_.push_back(connect(window_.get(), "window-state-event", on_window_state, self));
  connections_.push_back(connect(content_, "size-allocate", on_content_allocate, self));
  connections_.push_back(connect_window_keys(window_.get()));
  connections_.push_back(connect(window_.get(), "realize", on_realize, self));
  connections_.push_back(connect(view_.get(), "button-press-event", on_view_press, self));
  // From here on is_closed() asks the closer; before this line it answers false, which lets
  // build() call apply_page_background().
  closer_ = std::make_unique<WindowCloser>(*this);
  navigation_ = std::make_unique<PageNavigation>(*this);
  transport_->connect_messages();
  recovery_ = std::make_unique<PageRecovery>(shell_, *this);
}

Result<void> GtkAppWindow::start_dragging(const PointerPress& press) {
  if (auto ok = alive(); !ok) return ok;
  return drag_.start(gtk_window(), press);
}

Result<void> GtkAppWindow::close() {
  if (auto ok = alive(); !ok) return ok;
  // Only asks, as a click on the close button would. Success means the request was made, not that
  // the window is gone.
  gtk_window_close(gtk_window());
  return {};
}

void GtkAppWindow::set_window_buttons_visible(bool visible) {
  if (is_closed()) return;
  // build() makes either the floating buttons or the header bar, so at most one of these two lines
  // acts.
  if (buttons_) buttons_->set_wanted_visible(visible);
  if (header_bar_ != nullptr) set_header_bar_buttons_visible(header_bar_, visible);
}

void GtkAppWindow::deliver_to_view(std::uint64_t handler_id, const std::string& event_json) {
  if (is_closed()) return;
  transport_->deliver(web_view(), handler_id, event_json);
}

gboolean GtkAppWindow::on_view_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  // A press the floating buttons take stops here: the page does not see it and it is not recorded.
  // Other presses are kept for start_dragging(), which needs the press that began the move, and
  // then go on to the page.
  if (window->buttons_ && window->buttons_->handle_bar_press(event)) return TRUE;
  window->drag_.record_press(*event);
  return FALSE;
}

void GtkAppWindow::on_realize(GtkWidget*, gpointer self) {
  static_cast<GtkAppWindow*>(self)->apply_page_background();
}

}  // namespace plumora::shell::gtk
