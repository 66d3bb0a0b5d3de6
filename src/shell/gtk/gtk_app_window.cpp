#include "shell/gtk/gtk_app_window.hpp"

#include <gdk/gdkwayland.h>

#include <cmath>

#include "bridge/main_thread_reply.hpp"
#include "bridge/view_message.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "shell/gtk/bridge_script.hpp"
#include "shell/gtk/chrome_theme.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/header_bar.hpp"
#include "shell/gtk/page_recovery.hpp"

namespace plumora::shell::gtk {

namespace {

constexpr const char* kBlankPage = "about:blank";
// Where a GTK window keeps the application's window that owns it.
constexpr const char* kOwnerKey = "plumora-app-window";
// A window whose page does not answer a close request within this time is closed anyway.
constexpr guint kCloseFallbackMs = 2000;
// How long a recorded press may serve a start-dragging request.
constexpr gint64 kPressLifetimeUs = 5'000'000;

GtkWindow* as_window(const GObjectPtr<GtkWidget>& widget) {
  return GTK_WINDOW(widget.get());
}

// Whether button `button` (1 = primary) of `pointer` is down now, as the display server sees it.
bool pointer_button_held(GtkWidget* widget, GdkDevice* pointer, int button) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window == nullptr || pointer == nullptr || button < 1 || button > 5) return false;
  GdkModifierType state{};
  gdk_window_get_device_position(window, pointer, nullptr, nullptr, &state);
  return (state & (GDK_BUTTON1_MASK << (button - 1))) != 0;
}

GdkDevice* default_pointer(GtkWidget* widget) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  return seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
}

void reply_with(WebKitScriptMessageReply* reply, JSCContext* context, const Result<Json>& result) {
  if (result) {
    // Text that is not UTF-8 (a file name) is sent with replacement characters.
    const std::string json = result->dump(-1, ' ', false, Json::error_handler_t::replace);
    auto value = adopt(jsc_value_new_from_json(context, json.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
  } else {
    GCharPtr text(g_utf8_make_valid(result.error().text.c_str(), -1));
    webkit_script_message_reply_return_error_message(reply, text.get());
  }
}

// Holds a pending reply until the host answers; it is answered and released on the main thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> context;
  explicit PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(retain(c)) {}
  ~PendingReply() { webkit_script_message_reply_unref(reply); }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
};

}  // namespace

Result<std::unique_ptr<GtkAppWindow>> GtkAppWindow::create(GtkShell& shell,
                                                           const WindowOptions& options) {
  auto window = std::make_unique<GtkAppWindow>(Passkey{}, shell, options);
  if (auto built = window->build(); !built) return std::unexpected(built.error());
  return window;
}

GtkAppWindow::GtkAppWindow(Passkey, GtkShell& shell, WindowOptions options)
    : shell_(shell), options_(std::move(options)) {}

GtkAppWindow::~GtkAppWindow() {
  if (close_fallback_source_ != 0) g_source_remove(close_fallback_source_);
  recovery_.reset();
  connections_.clear();
  if (!destroyed_ && window_) gtk_widget_destroy(window_.get());
}

Result<void> GtkAppWindow::build() {
  GtkApplication* app = GTK_APPLICATION(g_application_get_default());
  if (app == nullptr) return fail("The application is not running.");
  window_ = retain(gtk_application_window_new(app));
  GtkWindow* window = as_window(window_);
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

  g_object_set_data(G_OBJECT(window), kOwnerKey, this);
  ChromeTheme::style_window(window_.get());
  // The window manager keeps a window above the one it belongs to and brings it back with it.
  if (!options_.transient_for.empty()) {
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

  content_manager_ = adopt(webkit_user_content_manager_new());
  const std::string bootstrap = bridge_bootstrap_script(options_.label);
  auto script =
      webkit_user_script_new(bootstrap.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager_.get(), script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content_manager_.get(), kBridgeHandlerName, nullptr);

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
  view_ = GObjectPtr<GtkWidget>(GTK_WIDGET(g_object_ref_sink(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell_.web_context(),
                   "user-content-manager", content_manager_.get(), "settings", settings.get(),
                   "is-controlled-by-automation", shell_.options().automation, nullptr))));
  gtk_widget_show(view_.get());
  apply_page_background();

  if (options_.overlay_titlebar) {
    content_ = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(content_), view_.get());
    buttons_ = std::make_unique<WindowButtons>(
        window, GTK_OVERLAY(content_), options_,
        WindowButtons::Actions{.toggle_maximize = [this] { (void)toggle_maximize(); }});
    buttons_->set_menu_model(shell_.menu_model());
  } else {
    content_ = view_.get();
  }
  if (!options_.resizable) {
    gtk_widget_set_size_request(content_, options_.width, options_.height);
  } else {
    gtk_window_set_default_size(window, options_.width, options_.height);
  }
  gtk_widget_show(content_);
  gtk_container_add(GTK_CONTAINER(window), content_);

  connect_signals();
  load_page();
  return {};
}

GtkAppWindow* GtkAppWindow::from(GtkWindow* window) {
  if (window == nullptr) return nullptr;
  return static_cast<GtkAppWindow*>(g_object_get_data(G_OBJECT(window), kOwnerKey));
}

void GtkAppWindow::set_menu_model(GMenuModel* model) {
  if (buttons_) buttons_->set_menu_model(model);
}

bool GtkAppWindow::open_menu() {
  return !retired_ && buttons_ && buttons_->open_menu();
}

void GtkAppWindow::apply_page_background() {
  if (retired_ || shell_.chrome() == nullptr) return;
  const GdkRGBA background = shell_.chrome()->page_background();
  webkit_web_view_set_background_color(web_view(), &background);
  ChromeTheme::set_native_background(window_.get(), background);
}

void GtkAppWindow::connect_signals() {
  gpointer self = this;
  connections_.push_back(connect(window_.get(), "delete-event", on_delete, self));
  connections_.push_back(connect(window_.get(), "destroy", on_destroy, self));
  connections_.push_back(connect(window_.get(), "configure-event", on_configure, self));
  connections_.push_back(connect(window_.get(), "window-state-event", on_window_state, self));
  connections_.push_back(connect(content_, "size-allocate", on_content_allocate, self));
  connections_.push_back(connect(window_.get(), "key-press-event", on_key_press, self));
  connections_.push_back(connect(window_.get(), "realize", on_realize, self));
  connections_.push_back(connect(view_.get(), "button-press-event", on_view_press, self));
  connections_.push_back(connect(view_.get(), "close", on_view_close, self));
  connections_.push_back(connect(view_.get(), "decide-policy", on_decide_policy, self));
  connections_.push_back(connect(view_.get(), "load-changed", on_load_changed, self));
  connections_.push_back(connect(view_.get(), "context-menu", on_context_menu, self));
  connections_.push_back(connect(content_manager_.get(),
                                 "script-message-with-reply-received::plumora", on_script_message,
                                 self));
  recovery_ = std::make_unique<PageRecovery>(shell_, *this);
}

void GtkAppWindow::load_page() {
  webkit_web_view_load_uri(web_view(), shell_.page_url(options_.page).c_str());
}

Result<void> GtkAppWindow::alive() const {
  if (retired_) return fail(concat("The window ", options_.label, " is closed."));
  return {};
}

int GtkAppWindow::scale() const {
  return std::max(1, gtk_widget_get_scale_factor(window_.get()));
}

Result<PhysicalSize> GtkAppWindow::inner_size() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  int width = 0;
  int height = 0;
  if (gtk_widget_get_mapped(content_)) {
    width = gtk_widget_get_allocated_width(content_);
    height = gtk_widget_get_allocated_height(content_);
  } else if (!options_.resizable) {
    gtk_widget_get_size_request(content_, &width, &height);
  } else {
    gtk_window_get_size(as_window(window_), &width, &height);
  }
  const auto s = static_cast<std::uint32_t>(scale());
  return PhysicalSize{static_cast<std::uint32_t>(std::max(width, 0)) * s,
                      static_cast<std::uint32_t>(std::max(height, 0)) * s};
}

Result<PhysicalSize> GtkAppWindow::outer_size() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  int width = 0;
  int height = 0;
  gtk_window_get_size(as_window(window_), &width, &height);
  const auto s = static_cast<std::uint32_t>(scale());
  return PhysicalSize{static_cast<std::uint32_t>(std::max(width, 0)) * s,
                      static_cast<std::uint32_t>(std::max(height, 0)) * s};
}

Result<PhysicalPosition> GtkAppWindow::outer_position() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  int x = 0;
  int y = 0;
  gtk_window_get_position(as_window(window_), &x, &y);
  return PhysicalPosition{x * scale(), y * scale()};
}

Result<PhysicalPosition> GtkAppWindow::inner_position() const {
  auto outer = outer_position();
  if (!outer) return outer;
  int dx = 0;
  int dy = 0;
  if (gtk_widget_get_realized(content_)) {
    gtk_widget_translate_coordinates(content_, window_.get(), 0, 0, &dx, &dy);
  }
  return PhysicalPosition{outer->x + dx * scale(), outer->y + dy * scale()};
}

Result<double> GtkAppWindow::scale_factor() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  return static_cast<double>(scale());
}

Result<bool> GtkAppWindow::is_maximized() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  return static_cast<bool>(gtk_window_is_maximized(as_window(window_)));
}

Result<bool> GtkAppWindow::is_minimized() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  return (window_state_ & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Result<bool> GtkAppWindow::is_fullscreen() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  return (window_state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Result<bool> GtkAppWindow::is_visible() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  return static_cast<bool>(gtk_widget_get_visible(window_.get()));
}

Result<bool> GtkAppWindow::is_decorated() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  return static_cast<bool>(gtk_window_get_decorated(as_window(window_)));
}

Result<bool> GtkAppWindow::is_resizable() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  return static_cast<bool>(gtk_window_get_resizable(as_window(window_)));
}

Result<bool> GtkAppWindow::is_maximizable() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  return options_.maximizable && gtk_window_get_resizable(as_window(window_));
}

Result<bool> GtkAppWindow::is_minimizable() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  return options_.minimizable;
}

Result<bool> GtkAppWindow::is_closable() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  return static_cast<bool>(gtk_window_get_deletable(as_window(window_)));
}

Result<bool> GtkAppWindow::is_focused() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  return static_cast<bool>(gtk_window_is_active(as_window(window_)));
}

Result<std::string> GtkAppWindow::title() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  const char* text = gtk_window_get_title(as_window(window_));
  return std::string(text != nullptr ? text : "");
}

Result<void> GtkAppWindow::set_decorated(bool decorated) {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_set_decorated(as_window(window_), decorated);
  return {};
}

Result<void> GtkAppWindow::set_outer_position(PhysicalPosition position) {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_move(as_window(window_), position.x / scale(), position.y / scale());
  return {};
}

Result<void> GtkAppWindow::set_inner_size(PhysicalSize size) {
  if (auto ok = alive(); !ok) return ok;
  const int width = static_cast<int>(size.width) / scale();
  const int height = static_cast<int>(size.height) / scale();
  if (width <= 0 || height <= 0) return fail("A window size must be positive.");
  if (!options_.resizable) {
    gtk_widget_set_size_request(content_, width, height);
    return {};
  }
  // The window's size includes a drawn title bar, if any; the inner size does not.
  int extra = 0;
  if (gtk_widget_get_mapped(content_)) {
    int window_width = 0;
    int window_height = 0;
    gtk_window_get_size(as_window(window_), &window_width, &window_height);
    extra = std::max(0, window_height - gtk_widget_get_allocated_height(content_));
  }
  gtk_window_set_default_size(as_window(window_), width, height + extra);
  gtk_window_resize(as_window(window_), width, height + extra);
  return {};
}

Result<void> GtkAppWindow::maximize() {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_maximize(as_window(window_));
  return {};
}

Result<void> GtkAppWindow::toggle_maximize() {
  if (auto ok = alive(); !ok) return ok;
  if (!options_.maximizable || !options_.resizable) return {};
  if (gtk_window_is_maximized(as_window(window_))) {
    gtk_window_unmaximize(as_window(window_));
  } else {
    gtk_window_maximize(as_window(window_));
  }
  return {};
}

Result<void> GtkAppWindow::set_fullscreen(bool fullscreen) {
  if (auto ok = alive(); !ok) return ok;
  if (fullscreen) {
    gtk_window_fullscreen(as_window(window_));
  } else {
    gtk_window_unfullscreen(as_window(window_));
  }
  return {};
}

Result<void> GtkAppWindow::show() {
  if (auto ok = alive(); !ok) return ok;
  gtk_widget_show(window_.get());
  return {};
}

Result<void> GtkAppWindow::set_focus() {
  if (auto ok = alive(); !ok) return ok;
  // With the time of the key press or click that led here, focus-stealing prevention lets the
  // window come forward; without an event GTK stands in the current time.
  gtk_window_present_with_time(as_window(window_), gtk_get_current_event_time());
  return {};
}

Result<void> GtkAppWindow::start_dragging(const PointerPress& press) {
  if (auto ok = alive(); !ok) return ok;
  // The window manager needs the press that started the drag: on X11 its time, on Wayland the
  // serial of the seat's press, which GDK takes from the device the press came from. The page
  // cannot know either, so the press the web view last received stands in when it is recent.
  GdkDevice* device = nullptr;
  PointerPress from = press;
  if (last_press_ && g_get_monotonic_time() - last_press_time_us_ < kPressLifetimeUs) {
    const GdkEventButton& event = last_press_->button;
    device = gdk_event_get_device(last_press_.get());
    from = PointerPress{event.x_root, event.y_root, event.time, static_cast<int>(event.button)};
  } else if (press.time == 0) {
    return fail("There is no pointer press to start dragging from.");
  }
  if (device == nullptr) device = default_pointer(window_.get());
  // A move that begins after the button came up leaves the window stuck to the pointer until
  // the next click, which it then swallows; a request that arrives that late is dropped.
  GdkWindow* gdk = gtk_widget_get_window(window_.get());
  if (gdk == nullptr || !pointer_button_held(window_.get(), device, from.button)) {
    last_press_.reset();
    return {};
  }
  gdk_window_begin_move_drag_for_device(gdk, device, from.button, static_cast<gint>(from.root_x),
                                        static_cast<gint>(from.root_y), from.time);
  last_press_.reset();
  return {};
}

Result<void> GtkAppWindow::close() {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_close(as_window(window_));
  return {};
}

void GtkAppWindow::iconify() {
  if (!retired_) gtk_window_iconify(as_window(window_));
}

void GtkAppWindow::set_window_buttons_visible(bool visible) {
  if (retired_) return;
  if (buttons_) buttons_->set_wanted_visible(visible);
  if (header_bar_ != nullptr) set_header_bar_buttons_visible(header_bar_, visible);
}

void GtkAppWindow::deliver_to_view(std::uint64_t handler_id, const std::string& event_json) {
  if (retired_) return;
  const std::string script = bridge_delivery_script(handler_id, event_json);
  webkit_web_view_evaluate_javascript(web_view(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

gboolean GtkAppWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  if (window->closing_) return TRUE;
  window->shell_.observer().on_window_event(*window, CloseRequested{});
  window->closing_ = true;
  // The page may object first (beforeunload); the view's "close" then unloads it and destroys
  // the window.
  window->arm_close_fallback();
  webkit_web_view_try_close(window->web_view());
  return TRUE;
}

void GtkAppWindow::arm_close_fallback() {
  if (close_fallback_source_ != 0) return;
  close_fallback_source_ = g_timeout_add(
      kCloseFallbackMs,
      +[](gpointer data) -> gboolean {
        auto* late = static_cast<GtkAppWindow*>(data);
        late->close_fallback_source_ = 0;
        if (!late->destroyed_) gtk_widget_destroy(late->window_.get());
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkAppWindow::on_view_close(WebKitWebView*, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  if (window->retired_) return;
  if (!window->closing_) {
    // The page closed itself: the close still counts as requested.
    window->closing_ = true;
    window->shell_.observer().on_window_event(*window, CloseRequested{});
  }
  window->unload_then_destroy();
}

void GtkAppWindow::unload_then_destroy() {
  // A web view that is simply destroyed never runs its page's unload handlers, and what they
  // send would no longer reach the host. Replacing the page with a blank one runs them while
  // the view still listens; the window goes once the blank page has loaded (or the fallback
  // timer fires). It disappears from the screen at once.
  unloading_ = true;
  gtk_widget_hide(window_.get());
  // For the application the window is gone now: a new one may take its label at once.
  retire();
  arm_close_fallback();
  webkit_web_view_load_uri(web_view(), kBlankPage);
}

void GtkAppWindow::retire() {
  if (retired_) return;
  retired_ = true;
  shell_.observer().on_window_event(*this, Destroyed{});
  shell_.window_destroyed(this);
}

void GtkAppWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  if (window->destroyed_) return;
  window->destroyed_ = true;
  if (window->close_fallback_source_ != 0) {
    g_source_remove(window->close_fallback_source_);
    window->close_fallback_source_ = 0;
  }
  window->retire();
  window->shell_.release_closed_windows();
}

gboolean GtkAppWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  if (auto position = window->outer_position();
      position && (!window->last_position_ || *window->last_position_ != *position)) {
    window->last_position_ = *position;
    window->shell_.observer().on_window_event(*window, Moved{*position});
  }
  return FALSE;
}

void GtkAppWindow::on_content_allocate(GtkWidget*, GdkRectangle* allocation, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  if (window->retired_) return;
  const auto s = static_cast<std::uint32_t>(window->scale());
  const PhysicalSize size{static_cast<std::uint32_t>(std::max(allocation->width, 0)) * s,
                          static_cast<std::uint32_t>(std::max(allocation->height, 0)) * s};
  if (!gtk_widget_get_mapped(window->content_) && size.width <= s && size.height <= s) return;
  if (window->last_size_ && *window->last_size_ == size) return;
  window->last_size_ = size;
  window->shell_.observer().on_window_event(*window, Resized{size});
}

gboolean GtkAppWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  window->window_state_ = event->new_window_state;
  if (window->buttons_) window->buttons_->follow_state(event->new_window_state);
  return FALSE;
}

gboolean GtkAppWindow::on_view_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  if (window->buttons_ && window->buttons_->handle_bar_press(event)) return TRUE;
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    window->last_press_.reset(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
    window->last_press_time_us_ = g_get_monotonic_time();
  }
  return FALSE;
}

void GtkAppWindow::on_realize(GtkWidget*, gpointer self) {
  static_cast<GtkAppWindow*>(self)->apply_page_background();
}

gboolean GtkAppWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  // Escape leaves full screen before the page sees it, as in other desktop applications.
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval == GDK_KEY_Escape && modifiers == 0 &&
      (window->window_state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
    gtk_window_unfullscreen(window->gtk_window());
    return TRUE;
  }
  return FALSE;
}

gboolean GtkAppWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string url = uri != nullptr ? uri : "";
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (!new_window &&
      (window->shell_.is_app_url(url) || (window->unloading_ && url == kBlankPage))) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Leaving the application is refused; a link the link rule allows goes to the desktop.
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    const guint modifiers = webkit_navigation_action_get_modifiers(action);
    const LinkActivation link{
        .url = url,
        .button = static_cast<int>(webkit_navigation_action_get_mouse_button(action)),
        .ctrl = (modifiers & GDK_CONTROL_MASK) != 0,
        .shift = (modifiers & GDK_SHIFT_MASK) != 0,
        .alt = (modifiers & GDK_MOD1_MASK) != 0,
        .super = (modifiers & (GDK_SUPER_MASK | GDK_META_MASK | GDK_MOD4_MASK)) != 0,
        .new_window = new_window,
    };
    window->shell_.observer().on_link_activated(link);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void GtkAppWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  // A closing window's blank page concerns nobody; its label may already name a new window.
  if (window->retired_ && event != WEBKIT_LOAD_FINISHED) return;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      window->shell_.observer().on_view_reset(*window);
      break;
    case WEBKIT_LOAD_COMMITTED: {
      const char* uri = webkit_web_view_get_uri(window->web_view());
      window->committed_uri_ = uri != nullptr ? uri : "";
      break;
    }
    case WEBKIT_LOAD_FINISHED:
      // The closing page has unloaded; everything it sent has arrived before this.
      if (window->unloading_ && !window->destroyed_) gtk_widget_destroy(window->window_.get());
      break;
    default:
      break;
  }
}

gboolean GtkAppWindow::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                       WebKitHitTestResult*, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  // Development builds keep the inspector's menu; release builds show none.
  return window->shell_.options().dev_server_url.empty() ? TRUE : FALSE;
}

gboolean GtkAppWindow::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                         WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  GtkShell& shell = window->shell_;
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  const Responder respond = bridge::make_main_thread_responder(
      shell, [pending = std::move(pending)](const Result<Json>& result) {
        reply_with(pending->reply, pending->context.get(), result);
      });
  // Nothing a page sends may end the process: every fault becomes the call's error reply.
  try {
    GCharPtr json(jsc_value_to_json(value, 0));
    if (!json) {
      // An object that holds itself, say: the conversion left an exception in the page's context.
      jsc_context_clear_exception(jsc_value_get_context(value));
      respond(fail("A bridge message must be a value JSON can express."));
      return TRUE;
    }
    auto call = bridge::parse_view_message(json.get());
    if (!call) {
      respond(std::unexpected(call.error()));
      return TRUE;
    }
    // The sender is the committed document: a message its unload handler sends arrives after
    // the view has started loading the next address, but before that one commits.
    shell.observer().on_view_message(*window,
                                     ViewMessage{
                                         .command = std::move(call->command),
                                         .args = std::move(call->args),
                                         .origin = shell.origin_of(window->committed_uri_),
                                     },
                                     respond);
  } catch (const std::exception& error) {
    log_line(concat("a bridge message failed: ", error.what()));
    respond(fail(concat("The bridge message failed: ", error.what())));
  } catch (...) {
    log_line("a bridge message failed");
    respond(fail("The bridge message failed."));
  }
  return TRUE;
}

}  // namespace plumora::shell::gtk
