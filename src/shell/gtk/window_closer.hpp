#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "shell/close_sequence.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace plumora::shell::gtk {

class GtkAppWindow;

// What a closing window's page is replaced with, so that its unload handlers run.
inline constexpr const char* kUnloadPage = "about:blank";

// Takes a window from open to gone. A close request asks the page first (it may object); once
// it agrees, or closes itself, the window disappears and is gone for the application, its page
// is replaced by a blank one so its unload handlers still reach the host, and the window is
// destroyed once that page has loaded. A page that never answers is closed after a while.
class WindowCloser {
 public:
  explicit WindowCloser(GtkAppWindow& window);
  ~WindowCloser();
  WindowCloser(const WindowCloser&) = delete;
  WindowCloser& operator=(const WindowCloser&) = delete;

  const CloseSequence& sequence() const { return sequence_; }
  // The blank page has loaded: everything the closing page sent has arrived.
  void page_unloaded();

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  // Moves the sequence on; tells the application when that retires the window.
  bool advance(CloseEvent event);
  void unload_then_destroy();
  // Destroys the window after a while if its page never lets it close.
  void arm_fallback();
  void cancel_fallback();
  void destroy_window();

  GtkAppWindow& window_;
  CloseSequence sequence_;
  guint fallback_source_ = 0;
  std::vector<SignalConnection> connections_;
};

}  // namespace plumora::shell::gtk
