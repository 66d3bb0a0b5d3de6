#pragma once

#include <string>
#include <string_view>

namespace plumora::shell::gtk {

// Name of the script message handler the views post their calls to.
inline constexpr const char* kBridgeHandlerName = "plumora";

// Script run at the start of every document of a window: defines the frozen
// window.__PLUMORA_INTERNALS__ (the window's label, invoke, callback registry and the entry the
// host uses to deliver events). frontend/bridge builds the views' client on top of it.
std::string bridge_bootstrap_script(std::string_view window_label);

// A call of the delivery entry for one listener, evaluated in the view.
std::string bridge_delivery_script(std::uint64_t handler_id, std::string_view event_json);

}  // namespace plumora::shell::gtk
