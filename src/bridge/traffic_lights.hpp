#pragma once

#include <string_view>

namespace plumora::bridge {

class Bridge;

inline constexpr std::string_view kSetTrafficLightVisibility = "set_traffic_light_visibility";

// Host command: shows or hides the calling window's buttons. Argument `visible`: boolean.
void register_traffic_light_command(Bridge& bridge);

}  // namespace plumora::bridge
