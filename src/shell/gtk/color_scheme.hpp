#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "shell/gtk/gobject_ptr.hpp"

namespace plumora::shell::gtk {

// Keeps GTK's dark preference, which WebKitGTK answers `prefers-color-scheme` from, in step with
// the desktop's appearance while the application runs: reads the portal's setting once and
// follows its SettingChanged signal. Without a session bus or a portal GTK's own settings stay
// as they are.
class ColorSchemeFollower {
 public:
  explicit ColorSchemeFollower(GtkSettings* settings);
  ~ColorSchemeFollower();
  ColorSchemeFollower(const ColorSchemeFollower&) = delete;
  ColorSchemeFollower& operator=(const ColorSchemeFollower&) = delete;

 private:
  static void on_read(GObject* source, GAsyncResult* result, gpointer self);
  static void on_setting_changed(GDBusConnection* connection, const gchar* sender,
                                 const gchar* path, const gchar* interface, const gchar* signal,
                                 GVariant* parameters, gpointer self);
  void apply(bool dark);

  GtkSettings* settings_;
  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> cancellable_;
  guint subscription_ = 0;
  // A change signalled before the first read answers is newer than that answer.
  bool changed_ = false;
};

}  // namespace plumora::shell::gtk
