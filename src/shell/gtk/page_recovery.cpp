#include "shell/gtk/page_recovery.hpp"

#include "shell/gtk/gtk_app_window.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/recovery_notice.hpp"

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

PageRecovery::~PageRecovery() = default;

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
  if (const auto* text = std::get_if<ExplainTermination>(&action)) {
    explain(*text);
  } else {
    load_page();
  }
}

// Nothing is loaded behind the notice: the view stays without a web process until Reload.
void PageRecovery::explain(const ExplainTermination& text) {
  notice_.reset();
  notice_ =
      std::make_unique<RecoveryNotice>(window_.page_layer(), text, [this] { reload_asked(); });
}

void PageRecovery::reload_asked() {
  if (window_.is_closed()) return;
  shell_.observer().on_view_reload_requested(window_);
  notice_.reset();
  load_page();
}

void PageRecovery::load_page() {
  const std::string page = shell_.page_url(window_.page());
  webkit_web_view_load_uri(window_.web_view(), page.c_str());
}

}  // namespace plumora::shell::gtk
