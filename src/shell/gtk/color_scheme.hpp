#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <optional>

#include "shell/gtk/gobject_ptr.hpp"

namespace plumora::shell::gtk {

// The desktop's light/dark preference as the XDG desktop portal reports it
// ("org.freedesktop.appearance" "color-scheme": 0 no preference, 1 dark, 2 light). A value
// wrapped in further variants (older portals do that on Read) is unwrapped first. Anything else
// is no answer.
std::optional<bool> portal_prefers_dark(GVariant* value);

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
