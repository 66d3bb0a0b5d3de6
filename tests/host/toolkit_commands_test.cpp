/*
 * Calls toolkit commands from fake windows through one bridge rig and compares each reply with the
 * expected JSON. The rig is first given environment variables and a window position and size,
 * which the path and webview commands must then reflect. Each table row names the calling window,
 * because the same command may be answered for one window and refused for another.
 */
#include "bridge/toolkit_commands.hpp"

#include <gtest/gtest.h>

#include "fakes/bridge_rig.hpp"
#include "fakes/reply_json.hpp"

namespace plumora::bridge {
namespace {

using testing::BridgeRig;
using testing::error;
using testing::FakeWindow;
using testing::reply_or_error;

// The toolkit's small read-only defaults are granted and answer; its other default sets are
// granted but not offered here, so they answer "not found" rather than "not allowed".
TEST(ToolkitCommands, AnswerTheReadOnlyDefaultsAndNotFoundForTheRest) {
  BridgeRig rig;
  // An absolute path is taken over as it is, so `config` resolves to it below.
  rig.environment["XDG_CONFIG_HOME"] = "/xdg/config";
  // A relative path doesn't count, so `cache` falls back to `.cache` in the home folder. The
  // variable for `data` is not set here, and its row expects the usual `.local/share`.
  rig.environment["XDG_CACHE_HOME"] = "relative/is/ignored";
  rig.main.position = {40, 60};
  rig.main.size = {2048, 1536};
  const auto directory = [](const char* name) { return Json{{"directory", name}}; };
  struct Case {
    // The calling window decides what is granted: `plugin:app|name` answers for `main`, but
    // `other` gets "not allowed by ACL".
    FakeWindow* from;
    std::string command;
    Json args;
    // Holds a plain reply or a value made by `error`, so successes and failures share one table
    // and one comparison.
    Json expected;
  };
  // The rows for `menu` and `menux` belong together: a granted plugin name must match whole, so
  // `plugin:menux|new` is refused although `plugin:menu|popup` gets as far as "not found".
  const Case cases[] = {
      {&rig.main, "plugin:app|name", {}, "Plumora"},
      {&rig.config, "plugin:app|version", {}, "1.1.4"},
      {&rig.config, "plugin:app|identifier", {}, "app.plumora.Plumora"},
      {&rig.main, "plugin:path|resolve_directory", directory("home"), "/home/plumora"},
      {&rig.main, "plugin:path|resolve_directory", directory("data"), "/home/plumora/.local/share"},
      {&rig.main, "plugin:path|resolve_directory", directory("config"), "/xdg/config"},
      {&rig.main, "plugin:path|resolve_directory", directory("cache"), "/home/plumora/.cache"},
      {&rig.main, "plugin:path|resolve_directory", directory("appData"), rig.data.path.string()},
      {&rig.main, "plugin:path|resolve_directory", directory("temp"), "/tmp"},
      {&rig.main, "plugin:path|resolve_directory", directory("desktop"),
       error("Unknown directory `desktop`; known are home, data, config, cache, appData and "
             "temp.")},
      {&rig.main,
       "plugin:path|resolve_directory",
       {{"directory", 3}},
       error("invalid args `directory` for command `resolve_directory`: invalid type: integer "
             "`3`, expected a string")},
      {&rig.config,
       "plugin:webview|get_all_webviews",
       {},
       Json::parse(R"([{"label": "config", "windowLabel": "config"},
                       {"label": "main", "windowLabel": "main"},
                       {"label": "other", "windowLabel": "other"}])")},
      {&rig.main, "plugin:webview|webview_position", {}, {{"x", 40}, {"y", 60}}},
      {&rig.main, "plugin:webview|webview_size", {}, {{"width", 2048}, {"height", 1536}}},
      // Granted, not offered.
      {&rig.main,
       "plugin:webview|internal_toggle_devtools",
       {},
       error("Command plugin:webview|internal_toggle_devtools not found")},
      {&rig.main,
       "plugin:image|from_bytes",
       {},
       error("Command plugin:image|from_bytes not found")},
      {&rig.config, "plugin:menu|popup", {}, error("Command plugin:menu|popup not found")},
      {&rig.main, "plugin:tray|new", {}, error("Command plugin:tray|new not found")},
      {&rig.main, "plugin:resources|close", {}, error("Command plugin:resources|close not found")},
      // Not granted.
      {&rig.main,
       "plugin:webview|create_webview",
       {},
       error("Command plugin:webview|create_webview not allowed by ACL")},
      {&rig.other, "plugin:app|name", {}, error("Command plugin:app|name not allowed by ACL")},
      {&rig.main, "plugin:menux|new", {}, error("Command plugin:menux|new not allowed by ACL")},
  };
  for (const auto& c : cases) {
    // The command is printed on a mismatch, but several rows share `resolve_directory`; tell those
    // apart by the expected value.
    EXPECT_EQ(reply_or_error(rig.call(*c.from, c.command, c.args)), c.expected) << c.command;
  }
}

}  // namespace
}  // namespace plumora::bridge
