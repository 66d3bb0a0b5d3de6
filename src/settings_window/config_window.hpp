#pragma once

#include <string_view>

#include "core/result.hpp"
#include "shell/shell.hpp"
#include "shell/window_options.hpp"

namespace plumora::bridge {
class Bridge;
class EventBus;
}  // namespace plumora::bridge

namespace plumora::settings_window {

inline constexpr std::string_view kConfigWindowLabel = "config";
inline constexpr std::string_view kOpenConfigWindow = "open_config_window";

// The settings window: 430 × 400, fixed size, only a close button, centred.
shell::WindowOptions config_window_options();

// Brings the open settings window to the front, or tells the main view to force its title bar
// away (`titlebar-hide`) and opens a new one. There is never more than one settings window.
// Fails only when a new window cannot be created; the forced hide is then taken back.
Result<void> open_config_window(shell::Shell& shell, bridge::EventBus& events);

// Host command "open_config_window": no arguments, replies null.
void register_open_config_window_command(bridge::Bridge& bridge);

}  // namespace plumora::settings_window
