/*
 * Decides which navigations a window's web view carries out and follows the resulting loads. The
 * application's own addresses pass, as does the unload page while the closer is unloading; other
 * navigations stop here, and of these only clicked links are reported to the observer. Load events
 * then report a reset to the observer, record the committed address and tell the closer that a
 * load has finished. The window must have its web view before this object is built.
 */
#include "shell/gtk/page_navigation.hpp"

#include "shell/gtk/gtk_app_window.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/window_closer.hpp"
#include "shell/link_activation.hpp"

namespace plumora::shell::gtk {

namespace {

// Three masks count as super because GDK may report that key as the virtual SUPER or META modifier
// or as the raw MOD4 bit.
LinkActivation link_of(WebKitNavigationAction* action, std::string url, bool new_window) {
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  return LinkActivation{
      .url = std::move(url),
      .button = static_cast<int>(webkit_navigation_action_get_mouse_button(action)),
      .ctrl = (modifiers & GDK_CONTROL_MASK) != 0,
      .shift = (modifiers & GDK_SHIFT_MASK) != 0,
      .alt = (modifiers & GDK_MOD1_MASK) != 0,
      .super = (modifiers & (GDK_SUPER_MASK | GDK_META_MASK | GDK_MOD4_MASK)) != 0,
      .new_window = new_window,
  };
}

}  // namespace

PageNavigation::PageNavigation(GtkAppWindow& window) : window_(window) {
  WebKitWebView* view = window.web_view();
  connections_.push_back(connect(view, "decide-policy", on_decide_policy, this));
  connections_.push_back(connect(view, "load-changed", on_load_changed, this));
  connections_.push_back(connect(view, "context-menu", on_context_menu, this));
}

void PageNavigation::load_own_page() {
  webkit_web_view_load_uri(window_.web_view(), window_.shell().page_url(window_.page()).c_str());
}

gboolean PageNavigation::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer self) {
  auto* navigation = static_cast<PageNavigation*>(self);
  GtkAppWindow& window = navigation->window_;
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string url = uri != nullptr ? uri : "";
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  const bool unloading = window.closer().sequence().state() == CloseState::unloading;
  // A new-window request never passes, even for an application page: a clicked link to one goes to
  // the observer and this view stays where it is.
  if (!new_window && (window.shell().is_app_url(url) || (unloading && url == kUnloadPage))) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Leaving the application is refused; a link the link rule allows goes to the desktop.
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    window.shell().observer().on_link_activated(link_of(action, std::move(url), new_window));
  }
  // A refused request that was not a link click, such as a script redirect, ends here unreported.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void PageNavigation::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* navigation = static_cast<PageNavigation*>(self);
  GtkAppWindow& window = navigation->window_;
  // A closing window's blank page concerns nobody; its label may already name a new window.
  if (window.is_closed() && event != WEBKIT_LOAD_FINISHED) return;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      window.shell().observer().on_view_reset(window);
      break;
    case WEBKIT_LOAD_COMMITTED: {
      const char* uri = webkit_web_view_get_uri(window.web_view());
      // The old address stays until this point, so between start and commit it still names the
      // document being replaced.
      navigation->committed_uri_ = uri != nullptr ? uri : "";
      break;
    }
    case WEBKIT_LOAD_FINISHED:
      // The closing page has unloaded; everything it sent has arrived before this.
      window.closer().page_unloaded();
      break;
    default:
      break;
  }
}

gboolean PageNavigation::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                         WebKitHitTestResult*, gpointer self) {
  // TRUE stops WebKit's menu from opening; FALSE lets it appear.
  const auto* navigation = static_cast<PageNavigation*>(self);
  // Development builds keep the inspector's menu; release builds show none.
  return navigation->window_.shell().options().dev_server_url.empty() ? TRUE : FALSE;
}

}  // namespace plumora::shell::gtk
