#pragma once

#include <webkit2/webkit2.h>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/view_termination.hpp"

namespace plumora::shell::gtk {

class GtkShell;
class GtkAppWindow;

// Brings a window's page back when the web process behind it dies (a crash, the memory limit,
// an API call): the application decides between loading the page again and the built-in
// explanation page; either way the window's buttons start shown, as on an untouched start.
class PageRecovery {
 public:
  PageRecovery(GtkShell& shell, GtkAppWindow& window);
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;

 private:
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            gpointer self);
  void recover(ViewTermination reason);

  GtkShell& shell_;
  GtkAppWindow& window_;
  SignalConnection connection_;
};

}  // namespace plumora::shell::gtk
