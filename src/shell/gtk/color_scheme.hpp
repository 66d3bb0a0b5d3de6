#pragma once

#include <gio/gio.h>

#include <functional>

#include "shell/gtk/gobject_ptr.hpp"

namespace plumora::shell::gtk {

// Follows the desktop's light/dark preference while the application runs: reads the desktop
// portal's setting once and follows its SettingChanged signal, reporting each answer to
// `changed` (true: dark). Without a session bus or a portal it reports nothing.
class ColorSchemeFollower {
 public:
  // With `wait_for_first`, the first read is answered before the constructor returns (within a
  // bounded time), so that a window created next already has the desktop's colours.
  ColorSchemeFollower(std::function<void(bool dark)> changed, bool wait_for_first);
  ~ColorSchemeFollower();
  ColorSchemeFollower(const ColorSchemeFollower&) = delete;
  ColorSchemeFollower& operator=(const ColorSchemeFollower&) = delete;

 private:
  static void on_read(GObject* source, GAsyncResult* result, gpointer self);
  static void on_setting_changed(GDBusConnection* connection, const gchar* sender,
                                 const gchar* path, const gchar* interface, const gchar* signal,
                                 GVariant* parameters, gpointer self);
  void take_read_reply(GVariant* reply);

  std::function<void(bool dark)> changed_;
  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> cancellable_;
  guint subscription_ = 0;
  // A change signalled before the first read answers is newer than that answer.
  bool signalled_ = false;
};

}  // namespace plumora::shell::gtk
