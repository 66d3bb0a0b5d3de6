/*
 * Sets the shell's theme from the stored settings at set-up, and again for each change event that
 * names one. Both paths read the record through theme_in but treat its empty answer differently:
 * set-up falls back to the system theme, while an event leaves the current one alone.
 */
#include "appearance/appearance_service.hpp"

#include "bridge/bridge.hpp"
#include "bridge/event_bus.hpp"
#include "store/store_file.hpp"

namespace plumora::appearance {

namespace {

// The stored theme; a missing, unreadable or malformed file is the default record ("system").
shell::ThemePreference stored_theme(const Result<std::filesystem::path>& data_dir) {
  if (!data_dir) return shell::ThemePreference::kSystem;
  auto entries = store::read_store_file(*data_dir / kSettingsFile);
  if (!entries || !entries->contains(kSettingsKey)) return shell::ThemePreference::kSystem;
  return theme_in((*entries)[std::string(kSettingsKey)]).value_or(shell::ThemePreference::kSystem);
}

}  // namespace

std::optional<shell::ThemePreference> theme_in(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  const auto theme = record.find("theme");
  if (theme == record.end()) return std::nullopt;
  if (*theme == "dark") return shell::ThemePreference::kDark;
  if (*theme == "light") return shell::ThemePreference::kLight;
  // A member of another type or with an unknown value, such as 42 or "blue", also ends here.
  return shell::ThemePreference::kSystem;
}

void AppearanceService::setup(app::HostContext& context) {
  shell::Shell& shell = context.shell;
  shell.set_theme_preference(stored_theme(context.data_dir));
  context.bridge.events().listen_host(kConfigChanged, [&shell](const Json& payload) {
    if (auto theme = theme_in(payload)) shell.set_theme_preference(*theme);
  });
}

}  // namespace plumora::appearance
