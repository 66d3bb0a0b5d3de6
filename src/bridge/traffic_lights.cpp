#include "bridge/traffic_lights.hpp"

#include "bridge/args.hpp"
#include "bridge/bridge.hpp"

namespace plumora::bridge {

void register_traffic_light_command(Bridge& bridge) {
  bridge.add_host_command(
      std::string(kSetTrafficLightVisibility),
      [](const CallContext& context, const Json& json, shell::Responder respond) {
        auto visible = Args(kSetTrafficLightVisibility, json).require_bool("visible");
        if (!visible) return respond(std::unexpected(visible.error()));
        // Acts on the caller's own window, never on one chosen by label.
        context.window.set_window_buttons_visible(*visible);
        respond(Json(nullptr));
      });
}

}  // namespace plumora::bridge
