#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "shell/gtk/gobject_ptr.hpp"

namespace plumora::shell::gtk {

class GtkAppWindow;

// What a window's page may load and where its links go: the application's own pages load, a
// closing window's blank page loads, everything else is refused and a clicked link is handed to
// the application (which may open it on the desktop). Follows the page's loads: a new document
// ends the old one's subscriptions, and the committed address is the origin of its messages.
class PageNavigation {
 public:
  explicit PageNavigation(GtkAppWindow& window);
  PageNavigation(const PageNavigation&) = delete;
  PageNavigation& operator=(const PageNavigation&) = delete;

  void load_own_page();
  // The address of the document the page shows now.
  const std::string& committed_uri() const { return committed_uri_; }

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer self);

  GtkAppWindow& window_;
  std::string committed_uri_;
  std::vector<SignalConnection> connections_;
};

}  // namespace plumora::shell::gtk
