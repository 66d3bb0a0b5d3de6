/*
 * Decides whether the web engine's pages can draw on this machine. The EGL probes and two
 * environment settings go into check_graphics; its verdict lets the start go on, goes on with the
 * engine's fallback switched on, or ends in an error dialog and false. GTK must already be
 * initialised, since a refusal opens a dialog.
 */
#include "shell/gtk/graphics_startup.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <string_view>

#include "shell/gtk/egl_probe.hpp"

namespace plumora::shell::gtk {

namespace {

constexpr const char* kDmabufSwitch = "WEBKIT_DISABLE_DMABUF_RENDERER";

// The engine treats the switch as on when it is set to anything but "0".
bool switched_on(const char* name) {
  // Unset counts as off, as does exactly "0"; "00" or "false" count as on.
  const char* value = g_getenv(name);
  return value != nullptr && std::string_view(value) != "0";
}

void print(const std::string& message) {
  std::fputs(message.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void show_refusal(const std::string& message) {
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "%s", "Plumora cannot start");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Plumora");
  // Blocks in a nested main loop until the user answers; the dialog survives that and must be
  // destroyed by hand.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace

bool prepare_graphics() {
  const char* drivers_path = g_getenv("LIBGL_DRIVERS_PATH");
  const GraphicsVerdict verdict =
      check_graphics(egl_probes(), {.dmabuf_renderer_disabled = switched_on(kDmabufSwitch),
                                    .drivers_path = drivers_path != nullptr
                                                        ? std::optional<std::string>(drivers_path)
                                                        : std::nullopt});
  if (!verdict.message.empty()) print(verdict.message);
  switch (verdict.outcome) {
    case GraphicsVerdict::Outcome::start:
      return true;
    case GraphicsVerdict::Outcome::start_without_dmabuf_renderer:
      // Read by the engine when the first view starts; inherited by its processes.
      g_setenv(kDmabufSwitch, "1", TRUE);
      return true;
    case GraphicsVerdict::Outcome::refuse:
      show_refusal(verdict.message);
      return false;
  }
  // Reached only by a value outside the three outcomes, which counts as a refusal without a
  // dialog.
  return false;
}

}  // namespace plumora::shell::gtk
