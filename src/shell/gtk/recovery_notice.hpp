#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/view_termination.hpp"

namespace plumora::shell::gtk {

// The explanation a window shows in place of a page that keeps dying, drawn by GTK so that it
// needs no web process: a card with what happened and a Reload button, light or dark as the app
// is. It lies over the page, below the floating window buttons, until it is destroyed.
class RecoveryNotice {
 public:
  RecoveryNotice(GtkOverlay* layer, const ExplainTermination& text, std::function<void()> reload);
  ~RecoveryNotice();
  RecoveryNotice(const RecoveryNotice&) = delete;
  RecoveryNotice& operator=(const RecoveryNotice&) = delete;

 private:
  static void on_reload(GtkButton*, gpointer self);
  static void on_theme(GObject*, GParamSpec*, gpointer self);
  void apply_theme();

  GObjectPtr<GtkWidget> root_;
  GObjectPtr<GtkCssProvider> css_;
  std::function<void()> reload_;
  SignalConnection reload_clicked_;
  SignalConnection theme_changed_;
};

}  // namespace plumora::shell::gtk
