#include "settings_window/config_window.hpp"

#include "bridge/bridge.hpp"
#include "bridge/event_bus.hpp"

namespace plumora::settings_window {

shell::WindowOptions config_window_options() {
  shell::WindowOptions options;
  options.label = std::string(kConfigWindowLabel);
  options.page = "config.html";
  options.title = "Plumora Configuration";
  options.width = 430;
  options.height = 400;
  options.resizable = false;
  options.minimizable = false;
  options.maximizable = false;
  options.closable = true;
  // The window-state keeper replaces the centring with a saved position, if it has one.
  options.centered = true;
  options.visible = true;
  options.focused = true;
  options.decorations = true;
  options.overlay_titlebar = false;
  // Above the main window, so it never gets lost behind the window whose controls it hides.
  options.transient_for = "main";
  return options;
}

Result<void> open_config_window(shell::Shell& shell, bridge::EventBus& events) {
  if (shell::Window* open = shell.find_window(kConfigWindowLabel); open != nullptr) {
    // Focus only: the open view keeps its unsaved edits.
    (void)open->set_focus();
    return {};
  }
  // Sent before the window exists; the main view hides its bar when the event reaches it.
  (void)events.emit("titlebar-hide", Json(nullptr));
  auto created = shell.create_window(config_window_options());
  if (!created) {
    // No settings window will ever send the matching `titlebar-show`: end the forced hide here.
    (void)events.emit("titlebar-show", Json::object());
    return std::unexpected(created.error());
  }
  return {};
}

void register_open_config_window_command(bridge::Bridge& bridge) {
  bridge.add_host_command(
      std::string(kOpenConfigWindow),
      [&bridge](const bridge::CallContext& context, const Json&, shell::Responder respond) {
        auto opened = open_config_window(context.shell, bridge.events());
        if (!opened) return respond(std::unexpected(opened.error()));
        respond(Json(nullptr));
      });
}

}  // namespace plumora::settings_window
