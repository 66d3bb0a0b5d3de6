/*
 * Hands a URL to the desktop's default handler and turns a failed launch into an error carrying
 * GLib's message, if any.
 */
#include "shell/gtk/gtk_opener.hpp"

#include <gio/gio.h>

#include <string>

#include "shell/gtk/gobject_ptr.hpp"

namespace plumora::shell::gtk {

Result<void> GtkOpener::open_url(std::string_view url) {
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri(std::string(url).c_str(), nullptr, &raw)) {
    GErrorPtr error(raw);
    return fail(error ? error->message : "The URL could not be opened.");
  }
  return {};
}

}  // namespace plumora::shell::gtk
