/*
 * Translates between the application's physical pixels and GTK's logical ones: queries multiply by
 * scale() and setters divide by it. Each interface method first passes alive(), directly or
 * through outer_position(), so a closed window gives an error instead of stale values. The signal
 * handlers at the end remember the last position, size and state; the first two are compared so
 * that the application hears only of real changes, and the state answers the minimised and
 * full-screen queries.
 */
#include <algorithm>

#include "core/text.hpp"
#include "shell/gtk/gtk_app_window.hpp"
#include "shell/gtk/gtk_shell.hpp"

// The geometry and state of a GtkAppWindow, as the Window interface asks and changes them, and
// the window's moves and resizes reported to the application.

namespace plumora::shell::gtk {

Result<void> GtkAppWindow::alive() const {
  if (is_closed()) return fail(concat("The window ", options_.label, " is closed."));
  return {};
}

int GtkAppWindow::scale() const {
  // At least 1, because the setters divide by it.
  return std::max(1, gtk_widget_get_scale_factor(window_.get()));
}

PhysicalSize GtkAppWindow::physical(int width, int height) const {
  const auto s = static_cast<std::uint32_t>(scale());
  // Negative sizes become 0 before the unsigned conversion, where -1 would turn into 4294967295.
  // At scale 2, 800 by 600 becomes 1600 by 1200.
  return PhysicalSize{static_cast<std::uint32_t>(std::max(width, 0)) * s,
                      static_cast<std::uint32_t>(std::max(height, 0)) * s};
}

Result<PhysicalSize> GtkAppWindow::inner_size() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  int width = 0;
  int height = 0;
  // The allocation is meaningful only once the content is mapped. Before that, a fixed-size window
  // answers with the size requested for its content, and a resizable one with the size GTK would
  // open it at.
  if (gtk_widget_get_mapped(content_)) {
    width = gtk_widget_get_allocated_width(content_);
    height = gtk_widget_get_allocated_height(content_);
  } else if (!options_.resizable) {
    gtk_widget_get_size_request(content_, &width, &height);
  } else {
    gtk_window_get_size(gtk_window(), &width, &height);
  }
  return physical(width, height);
}

Result<PhysicalSize> GtkAppWindow::outer_size() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  int width = 0;
  int height = 0;
  gtk_window_get_size(gtk_window(), &width, &height);
  return physical(width, height);
}

Result<PhysicalPosition> GtkAppWindow::outer_position() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  int x = 0;
  int y = 0;
  gtk_window_get_position(gtk_window(), &x, &y);
  // On Wayland a client is not told where its window lies on the screen, so there this is no real
  // screen position.
  return PhysicalPosition{x * scale(), y * scale()};
}

Result<PhysicalPosition> GtkAppWindow::inner_position() const {
  // outer_position() has already checked that the window is open. The content's offset inside the
  // window is then added in physical pixels: 40 logical pixels down at scale 2 add 80 to y. Before
  // the content is realized the offset counts as 0.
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
  return static_cast<bool>(gtk_window_is_maximized(gtk_window()));
}

Result<bool> GtkAppWindow::is_minimized() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  // Read from the state on_window_state() last stored, so it is false until the first such event
  // and follows a request only once the window system has confirmed it.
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
  return static_cast<bool>(gtk_window_get_decorated(gtk_window()));
}

Result<bool> GtkAppWindow::is_resizable() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  return static_cast<bool>(gtk_window_get_resizable(gtk_window()));
}

Result<bool> GtkAppWindow::is_maximizable() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  // Answers from the options the window was created with, not from its present state.
  return may_zoom(options_);
}

Result<bool> GtkAppWindow::is_minimizable() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  return options_.minimizable;
}

Result<bool> GtkAppWindow::is_closable() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  return static_cast<bool>(gtk_window_get_deletable(gtk_window()));
}

Result<bool> GtkAppWindow::is_focused() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  return static_cast<bool>(gtk_window_is_active(gtk_window()));
}

Result<std::string> GtkAppWindow::title() const {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  const char* text = gtk_window_get_title(gtk_window());
  return std::string(text != nullptr ? text : "");
}

Result<void> GtkAppWindow::set_decorated(bool decorated) {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_set_decorated(gtk_window(), decorated);
  return {};
}

Result<void> GtkAppWindow::set_outer_position(PhysicalPosition position) {
  if (auto ok = alive(); !ok) return ok;
  // The division drops the remainder: at scale 2, x = 101 moves the window to logical 50, which
  // reads back as 100.
  gtk_window_move(gtk_window(), position.x / scale(), position.y / scale());
  return {};
}

Result<void> GtkAppWindow::set_inner_size(PhysicalSize size) {
  if (auto ok = alive(); !ok) return ok;
  // Checked after the division, so a size that shrinks to nothing is refused too: 1 physical pixel
  // at scale 2 gives 0. A value above 2147483647 turns negative in the cast and never passes as a
  // huge window.
  const int width = static_cast<int>(size.width) / scale();
  const int height = static_cast<int>(size.height) / scale();
  if (width <= 0 || height <= 0) return fail("A window size must be positive.");
  // The window follows its content's request here, as build() set it up, so resizing the window
  // itself would have no effect.
  if (!options_.resizable) {
    gtk_widget_set_size_request(content_, width, height);
    return {};
  }
  // The window's size includes a drawn title bar, if any; the inner size does not.
  int extra = 0;
  if (gtk_widget_get_mapped(content_)) {
    int window_width = 0;
    int window_height = 0;
    gtk_window_get_size(gtk_window(), &window_width, &window_height);
    // With a window height of 640 and a content height of 600, extra is 40, and a wanted inner
    // height of 700 asks for a window of 740. While unmapped there is no allocation to compare,
    // and extra stays 0.
    extra = std::max(0, window_height - gtk_widget_get_allocated_height(content_));
  }
  // The default size serves a window that has not been shown yet; the resize serves one that has.
  gtk_window_set_default_size(gtk_window(), width, height + extra);
  gtk_window_resize(gtk_window(), width, height + extra);
  return {};
}

Result<void> GtkAppWindow::maximize() {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_maximize(gtk_window());
  return {};
}

Result<void> GtkAppWindow::toggle_maximize() {
  if (auto ok = alive(); !ok) return ok;
  // Not an error: a window that may not zoom ignores the toggle and reports success. maximize()
  // has no such check.
  if (!may_zoom(options_)) return {};
  if (gtk_window_is_maximized(gtk_window())) {
    gtk_window_unmaximize(gtk_window());
  } else {
    gtk_window_maximize(gtk_window());
  }
  return {};
}

Result<void> GtkAppWindow::set_fullscreen(bool fullscreen) {
  if (auto ok = alive(); !ok) return ok;
  if (fullscreen) {
    // A request to the window manager, so is_fullscreen() may still give the old answer right
    // after this returns.
    gtk_window_fullscreen(gtk_window());
  } else {
    gtk_window_unfullscreen(gtk_window());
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
  gtk_window_present_with_time(gtk_window(), gtk_get_current_event_time());
  return {};
}

gboolean GtkAppWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  // This event also comes for resizes, so the position is compared with the last one reported; the
  // first is always reported. On a closed window outer_position() fails and nothing is sent. The
  // new position is stored before the observer runs, so an event raised from within it compares
  // against the current value.
  if (auto position = window->outer_position();
      position && (!window->last_position_ || *window->last_position_ != *position)) {
    window->last_position_ = *position;
    window->shell_.observer().on_window_event(*window, Moved{*position});
  }
  return FALSE;
}

void GtkAppWindow::on_content_allocate(GtkWidget*, GdkRectangle* allocation, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  if (window->is_closed()) return;
  const auto s = static_cast<std::uint32_t>(window->scale());
  const PhysicalSize size = window->physical(allocation->width, allocation->height);
  // Before mapping, GTK may allocate a placeholder of 1 by 1 logical pixel, which is 2 by 2 at
  // scale 2. Reporting it would tell the application of a size the window never had.
  if (!gtk_widget_get_mapped(window->content_) && size.width <= s && size.height <= s) return;
  if (window->last_size_ && *window->last_size_ == size) return;
  window->last_size_ = size;
  window->shell_.observer().on_window_event(*window, Resized{size});
}

gboolean GtkAppWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  // Stored without asking whether the window is closed; the queries make that check themselves.
  window->window_state_ = event->new_window_state;
  if (window->buttons_) window->buttons_->follow_state(event->new_window_state);
  return FALSE;
}

}  // namespace plumora::shell::gtk
