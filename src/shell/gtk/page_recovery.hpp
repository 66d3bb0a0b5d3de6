#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/view_termination.hpp"

namespace plumora::shell::gtk {

class GtkShell;
class GtkAppWindow;
class RecoveryNotice;

// Brings a window's page back when the web process behind it dies (a crash, the memory limit,
// an API call): the application decides between loading the page again and an explanation,
// which shows natively and starts no web process until its Reload is pressed. Either way the
// window's buttons start shown, as on an untouched start.
class PageRecovery {
 public:
  PageRecovery(GtkShell& shell, GtkAppWindow& window);
  ~PageRecovery();
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;

 private:
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            gpointer self);
  void recover(ViewTermination reason);
  void explain(const ExplainTermination& text);
  void reload_asked();
  void load_page();

  GtkShell& shell_;
  GtkAppWindow& window_;
  SignalConnection connection_;
  std::unique_ptr<RecoveryNotice> notice_;  // while the explanation shows
};

}  // namespace plumora::shell::gtk
