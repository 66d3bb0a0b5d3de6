#include "shell/gtk/window_closer.hpp"

#include "shell/gtk/gtk_app_window.hpp"
#include "shell/gtk/gtk_shell.hpp"

namespace plumora::shell::gtk {

namespace {

// A window whose page does not answer a close request within this time is closed anyway.
constexpr guint kCloseFallbackMs = 2000;

}  // namespace

WindowCloser::WindowCloser(GtkAppWindow& window) : window_(window) {
  GtkWidget* widget = GTK_WIDGET(window.gtk_window());
  connections_.push_back(connect(widget, "delete-event", on_delete, this));
  connections_.push_back(connect(widget, "destroy", on_destroy, this));
  connections_.push_back(connect(window.web_view(), "close", on_view_close, this));
}

WindowCloser::~WindowCloser() {
  cancel_fallback();
}

bool WindowCloser::advance(CloseEvent event) {
  const CloseState from = sequence_.state();
  if (!sequence_.advance(event)) return false;
  if (retires(from, sequence_.state())) {
    // For the application the window is gone now: a new one may take its label at once.
    window_.shell().observer().on_window_event(window_, Destroyed{});
    window_.shell().window_destroyed(&window_);
  }
  return true;
}

gboolean WindowCloser::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* closer = static_cast<WindowCloser*>(self);
  if (!closer->advance(CloseEvent::close_requested)) return TRUE;
  closer->window_.shell().observer().on_window_event(closer->window_, CloseRequested{});
  // The page may object first (beforeunload); the view's "close" then unloads it and destroys
  // the window.
  closer->arm_fallback();
  webkit_web_view_try_close(closer->window_.web_view());
  return TRUE;
}

void WindowCloser::on_view_close(WebKitWebView*, gpointer self) {
  auto* closer = static_cast<WindowCloser*>(self);
  if (closer->sequence_.is_retired()) return;
  if (closer->advance(CloseEvent::close_requested)) {
    // The page closed itself: the close still counts as requested.
    closer->window_.shell().observer().on_window_event(closer->window_, CloseRequested{});
  }
  closer->unload_then_destroy();
}

void WindowCloser::unload_then_destroy() {
  // A web view that is simply destroyed never runs its page's unload handlers, and what they
  // send would no longer reach the host. Replacing the page with a blank one runs them while
  // the view still listens; the window goes once the blank page has loaded (or the fallback
  // timer fires). It disappears from the screen at once.
  gtk_widget_hide(GTK_WIDGET(window_.gtk_window()));
  advance(CloseEvent::page_closed);
  arm_fallback();
  webkit_web_view_load_uri(window_.web_view(), kUnloadPage);
}

void WindowCloser::page_unloaded() {
  if (sequence_.state() == CloseState::unloading) destroy_window();
}

void WindowCloser::on_destroy(GtkWidget*, gpointer self) {
  auto* closer = static_cast<WindowCloser*>(self);
  closer->cancel_fallback();
  if (!closer->advance(CloseEvent::window_destroyed)) return;
  closer->window_.shell().release_closed_windows();
}

void WindowCloser::arm_fallback() {
  if (fallback_source_ != 0) return;
  fallback_source_ = g_timeout_add(
      kCloseFallbackMs,
      +[](gpointer data) -> gboolean {
        auto* late = static_cast<WindowCloser*>(data);
        late->fallback_source_ = 0;
        late->destroy_window();
        return G_SOURCE_REMOVE;
      },
      this);
}

void WindowCloser::cancel_fallback() {
  if (fallback_source_ == 0) return;
  g_source_remove(fallback_source_);
  fallback_source_ = 0;
}

void WindowCloser::destroy_window() {
  if (!sequence_.is_destroyed()) gtk_widget_destroy(GTK_WIDGET(window_.gtk_window()));
}

}  // namespace plumora::shell::gtk
