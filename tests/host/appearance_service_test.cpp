/*
 * Checks which themes the appearance service asks the shell for, at set-up and after configuration
 * events. A test writes the settings file into a temporary folder, builds a host context around a
 * recording shell and a bridge, and runs setup on it. Later changes arrive as events emitted on
 * that bridge, and the recorded themes are compared in order.
 */
#include "appearance/appearance_service.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/app_config.hpp"
#include "bridge/bridge.hpp"
#include "core/app_scheme.hpp"
#include "fakes/fake_shell.hpp"
#include "fakes/temp_dir.hpp"

namespace plumora::appearance {
namespace {

using shell::ThemePreference;

// Keeps every theme the host asks the shell to show.
struct ThemeRecordingShell : testing::FakeShell {
  // In call order and with repeats, so a test sees how often a theme was asked for as well.
  std::vector<ThemePreference> themes;
  void set_theme_preference(ThemePreference theme) override { themes.push_back(theme); }
};

struct AppearanceTest : ::testing::Test {
  testing::TempDir data;
  ThemeRecordingShell shell;
  app::AppConfig config = app::build_app_config(false);
  bridge::Bridge bridge{shell, bridge::PermissionSet::program_default(), {std::string(kAppOrigin)}};
  AppearanceService service;

  app::HostContext context(Result<std::filesystem::path> data_dir) {
    return context_of(shell, bridge, std::move(data_dir));
  }
  // Takes the shell and bridge as arguments so that a test can swap both together; the handlers do
  // nothing, and saving the window state reports success.
  app::HostContext context_of(shell::Shell& on, bridge::Bridge& with,
                              Result<std::filesystem::path> data_dir) {
    return app::HostContext{
        .shell = on,
        .bridge = with,
        .config = config,
        .data_dir = std::move(data_dir),
        .set_menu_event_handler = [](app::MenuEventHandler) {},
        .set_link_handler = [](app::LinkHandler) {},
        .save_window_state = [](std::uint32_t) -> Result<void> { return {}; },
    };
  }

  void write_settings(const std::string& text) {
    // The temporary stream replaces any old text and closes at the end of the statement, so the
    // file is complete before a service reads it.
    std::ofstream(data.path / kSettingsFile, std::ios::binary) << text;
  }
};

TEST_F(AppearanceTest, StartsWithTheStoredTheme) {
  const std::vector<std::pair<std::string, ThemePreference>> cases = {
      {R"({"plumora-config": {"strategicRoles": true, "theme": "dark"}})", ThemePreference::kDark},
      {R"({"plumora-config": {"theme": "light"}})", ThemePreference::kLight},
      {R"({"plumora-config": {"theme": "system"}})", ThemePreference::kSystem},
      // What the views also take for "system": another word, another type, no theme at all.
      {R"({"plumora-config": {"theme": "sepia"}})", ThemePreference::kSystem},
      {R"({"plumora-config": {"theme": 1}})", ThemePreference::kSystem},
      {R"({"plumora-config": {"strategicRoles": false}})", ThemePreference::kSystem},
      {R"({"plumora-config": "dark"})", ThemePreference::kSystem},
      {R"({"other-key": {"theme": "dark"}})", ThemePreference::kSystem},
      {R"({"plumora-config": {"theme": "dark")", ThemePreference::kSystem},  // cut short
      {"[]", ThemePreference::kSystem},
  };
  for (const auto& [file, expected] : cases) {
    // Each case gets its own shell and bridge, so the list holds only what this one setup asked
    // for: exactly one theme.
    ThemeRecordingShell fresh;
    bridge::Bridge fresh_bridge{fresh, bridge::PermissionSet::program_default(), {}};
    write_settings(file);
    auto start = context_of(fresh, fresh_bridge, data.path);
    AppearanceService().setup(start);
    EXPECT_EQ(fresh.themes, std::vector<ThemePreference>{expected}) << file;
  }
}

TEST_F(AppearanceTest, WithoutAFileOrADataFolderTheThemeFollowsTheDesktop) {
  auto no_file = context(data.path);
  service.setup(no_file);
  auto no_home = context(fail("no home"));
  // This second service reports to the same shell as the first, which is why two entries are
  // expected, one per setup.
  AppearanceService().setup(no_home);
  EXPECT_EQ(shell.themes, (std::vector{ThemePreference::kSystem, ThemePreference::kSystem}));
}

TEST_F(AppearanceTest, FollowsEverySettingsChangeThatNamesATheme) {
  write_settings(R"({"plumora-config": {"theme": "light"}})");
  auto start = context(data.path);
  service.setup(start);
  // Previews, a change of the roles alone, a payload that is no record, then Cancel.
  for (const char* payload :
       {R"({"strategicRoles": true, "theme": "dark"})", R"({"strategicRoles": false})", R"("dark")",
        "null", R"({"theme": "system"})", R"({"theme": ["dark"]})",
        R"({"strategicRoles": true, "theme": "light"})"}) {
    ASSERT_TRUE(bridge.events().emit(kConfigChanged, Json::parse(payload)));
  }
  // The stored light comes first. Of the seven payloads, the first adds dark, the next three carry
  // no "theme" member and add nothing, the fifth adds system, the sixth has an array as its theme
  // and counts as system too, and the last adds light: 1 + 4 entries.
  EXPECT_EQ(shell.themes,
            (std::vector{ThemePreference::kLight, ThemePreference::kDark, ThemePreference::kSystem,
                         ThemePreference::kSystem, ThemePreference::kLight}));
  // Nothing is written: the views own the settings file.
  EXPECT_EQ(testing::read_file(data.path / kSettingsFile),
            R"({"plumora-config": {"theme": "light"}})");
}

}  // namespace
}  // namespace plumora::appearance
