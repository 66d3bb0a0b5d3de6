#include "shell/gtk/page_recovery.hpp"

#include "recovery/crash_loop_guard.hpp"
#include "recovery/recovery_page.hpp"
#include "shell/gtk/gtk_app_window.hpp"
#include "shell/gtk/gtk_shell.hpp"

namespace plumora::shell::gtk {

namespace {

ViewTermination termination_of(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return ViewTermination::exceeded_memory_limit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return ViewTermination::terminated_by_api;
    case WEBKIT_WEB_PROCESS_CRASHED:
    default:
      return ViewTermination::crashed;
  }
}

}  // namespace

PageRecovery::PageRecovery(GtkShell& shell, GtkAppWindow& window)
    : shell_(shell),
      window_(window),
      connection_(connect(window.web_view(), "web-process-terminated", on_terminated, this)) {}

void PageRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                 gpointer self) {
  static_cast<PageRecovery*>(self)->recover(termination_of(reason));
}

void PageRecovery::recover(ViewTermination reason) {
  // A closing window's page is on its way out anyway; its fallback timer ends the window.
  if (window_.is_closed()) return;
  const ViewRecovery action = shell_.observer().on_view_terminated(window_, reason);
  // The new page starts with its title bar shown; the buttons start with it.
  window_.set_window_buttons_visible(true);
  const std::string page = shell_.page_url(window_.page());
  if (action == ViewRecovery::reload) {
    webkit_web_view_load_uri(window_.web_view(), page.c_str());
    return;
  }
  const std::string html =
      recovery::recovery_page_html(reason, recovery::CrashLoopGuard::kDeathsBeforeGivingUp, page);
  const std::string shown_as = shell_.page_url(recovery::kRecoveryPageName);
  webkit_web_view_load_alternate_html(window_.web_view(), html.c_str(), shown_as.c_str(), nullptr);
}

}  // namespace plumora::shell::gtk
