#pragma once

#include <optional>
#include <string_view>

#include "app/host_service.hpp"
#include "core/json.hpp"
#include "shell/theme_preference.hpp"

namespace plumora::appearance {

// Where the views keep the settings record, and the event that carries its changes.
inline constexpr std::string_view kSettingsFile = "plumora-config.json";
inline constexpr std::string_view kSettingsKey = "plumora-config";
inline constexpr std::string_view kConfigChanged = "config-changed";

// The theme a settings record (or a change to one) names: "light" and "dark" pin it; any other
// value follows the desktop, as the views read it. None when the record says nothing about the
// theme (not an object, or no `theme` member): a change of the roles alone leaves it as it is.
std::optional<shell::ThemePreference> theme_in(const Json& record);

// Tells the shell which theme the app shows, so that window chrome and the web views' own
// backgrounds match the pages: the stored record at set-up (before any window exists), then
// every `config-changed` (the settings window's previews, Cancel and Apply).
class AppearanceService final : public app::HostService {
 public:
  std::string_view name() const override { return "appearance"; }
  void setup(app::HostContext& context) override;
};

}  // namespace plumora::appearance
