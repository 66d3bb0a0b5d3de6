/*
 * Runs view calls through the real Bridge, with its permission set, events, window commands and
 * store service, over fake windows. A call carries the calling window, a command name, JSON
 * arguments and the page's origin; the tests look at the reply or error text and at what the fake
 * windows recorded. Each test gets a fresh fixture, whose SetUp registers the commands before the
 * first call. Store change events are queued on the fake shell and need shell.run_posted() before
 * a view sees them.
 */
#include "bridge/bridge.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>

#include "app/app_config.hpp"
#include "app/host_service.hpp"
#include "bridge/event_name.hpp"
#include "bridge/traffic_lights.hpp"
#include "bridge/window_commands.hpp"
#include "core/app_scheme.hpp"
#include "fakes/fake_shell.hpp"
#include "fakes/reply_json.hpp"
#include "fakes/temp_dir.hpp"
#include "store/store_service.hpp"

namespace plumora::bridge {
namespace {

namespace fs = std::filesystem;
using testing::error;
using testing::FakeShell;
using testing::FakeWindow;
using testing::reply_or_error;

// The program's bridge over fake windows "main" and "config", plus "other", a window the
// permission set does not name; with the real store service behind the store operations.
struct BridgeTest : ::testing::Test {
  // Declared before what is built from it: members are set up in this order and torn down in
  // reverse.
  FakeShell shell;
  FakeWindow& main = shell.add_window("main");
  FakeWindow& config = shell.add_window("config");
  FakeWindow& other = shell.add_window("other");
  Bridge bridge{shell, PermissionSet::program_default(), {std::string(kAppOrigin)}};
  app::AppConfig app_config = app::build_app_config(false);
  testing::TempDir data;
  // Built from shell, bridge and app_config, so it has to stay below them. data_dir holds an error
  // until SetUp puts the temporary folder in.
  app::HostContext context{.shell = shell,
                           .bridge = bridge,
                           .config = app_config,
                           .data_dir = fail("unset"),
                           .set_menu_event_handler = {},
                           .set_link_handler = {},
                           .save_window_state = {}};
  // Declared last, so it is destroyed first, while the bridge, the context and the data folder
  // still exist.
  store::StoreService stores;

  // The data folder has to be in the context before stores.setup receives it. No window-state
  // commands are registered here, which is why a granted call to plugin:window-state|filename ends
  // in "not found" below.
  void SetUp() override {
    context.data_dir = data.path;
    register_traffic_light_command(bridge);
    register_window_commands(bridge);
    stores.setup(context);
  }
  // One view call, answered now or later from a worker thread.
  Result<Json> call(FakeWindow& from, const std::string& command, Json args = Json::object(),
                    const std::string& origin = std::string(kAppOrigin)) {
    // Shared with the callback: if the wait below gives up, a late answer still has a promise to
    // fill. A second answer to the same call would make set_value throw.
    auto reply = std::make_shared<std::promise<Result<Json>>>();
    auto answered = reply->get_future();
    bridge.dispatch(from, {command, std::move(args), origin},
                    [reply](Result<Json> result) { reply->set_value(std::move(result)); });
    // Turns a lost answer into an ordinary error after ten seconds instead of blocking the test
    // run.
    if (answered.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      return fail("no answer");
    }
    return answered.get();
  }
};

// One fixture serves the whole table, so the store rows depend on their order. Loading the store
// yields handle 1, the same file opened from the other window yields 1 again, the key is absent
// until the set row, and the length is 1 after it. A new store row has to fit that sequence.
TEST_F(BridgeTest, CallsAnswerWithTheirReplyOrErrorText) {
  struct Case {
    const char* name;
    FakeWindow* from;
    std::string command;
    Json args;
    Json expected;
    std::string origin = std::string(kAppOrigin);
  };
  const Json record{{"strategicRoles", false}, {"theme", "dark"}};
  const std::string any_target = R"({"kind":"Any"})";
  // Similar refusals come from different steps. "nope" is no registered command: not found.
  // "plugin:store|compact" has no grant, so the ACL answers. "plugin:window-state|filename" is
  // granted and passes the ACL, then finds nothing registered. The store's get answers a pair of
  // value and presence: [null, false] for an absent key, [record, true] after the set.
  const Case cases[] = {
      {"unknown command", &main, "nope", {}, error("Command nope not found")},
      {"unknown service operation",
       &main,
       "plugin:store|compact",
       {},
       error("Command plugin:store|compact not allowed by ACL")},
      // One granted operation of every group.
      {"events: listen",
       &main,
       "plugin:event|listen",
       {{"event", "config-changed"}, {"target", Json::parse(any_target)}, {"handler", 3}},
       1},
      {"events: emit",
       &config,
       "plugin:event|emit",
       {{"event", "config-changed"}, {"payload", record}},
       nullptr},
      {"store: load", &main, "plugin:store|load", {{"path", "plumora-config.json"}}, 1},
      {"store: the same file from another window",
       &config,
       "plugin:store|load",
       {{"path", "plumora-config.json"}},
       1},
      {"store: get of an absent key",
       &config,
       "plugin:store|get",
       {{"rid", 1}, {"key", "plumora-config"}},
       Json::array({nullptr, false})},
      {"store: set",
       &config,
       "plugin:store|set",
       {{"rid", 1}, {"key", "plumora-config"}, {"value", record}},
       nullptr},
      {"store: get from the other window",
       &main,
       "plugin:store|get",
       {{"rid", 1}, {"key", "plumora-config"}},
       Json::array({record, true})},
      {"store: save", &config, "plugin:store|save", {{"rid", 1}}, nullptr},
      {"store: length", &main, "plugin:store|length", {{"rid", 1}}, 1},
      {"store: look up an open store",
       &main,
       "plugin:store|get_store",
       {{"path", "plumora-config.json"}},
       1},
      {"window state: granted (its keeper is not part of this test)",
       &main,
       "plugin:window-state|filename",
       {},
       error("Command plugin:window-state|filename not found")},
      {"window action: toggle maximize", &main, "plugin:window|toggle_maximize", {}, nullptr},
      {"window action: close own window",
       &config,
       "plugin:window|close",
       {{"label", "config"}},
       nullptr},
      {"window query", &main, "plugin:window|is_maximized", {}, true},
      // Store errors.
      {"store: bad handle",
       &main,
       "plugin:store|get",
       {{"rid", 7}, {"key", "k"}},
       error("The resource id 7 is invalid.")},
      {"store: path outside the data folder",
       &main,
       "plugin:store|load",
       {{"path", "../x.json"}},
       error("The store path \"../x.json\" leaves the application's data folder.")},
      {"store: absolute path",
       &main,
       "plugin:store|load",
       {{"path", "/etc/passwd"}},
       error("The store path \"/etc/passwd\" is absolute; stores live in the application's data "
             "folder.")},
      // Refused operations.
      {"closing another window",
       &config,
       "plugin:window|close",
       {{"label", "main"}},
       error("A view may close only its own window.")},
      {"resizing",
       &main,
       "plugin:window|set_size",
       {},
       error("Command plugin:window|set_size not allowed by ACL")},
      {"moving",
       &main,
       "plugin:window|set_position",
       {},
       error("Command plugin:window|set_position not allowed by ACL")},
      {"hiding",
       &config,
       "plugin:window|hide",
       {},
       error("Command plugin:window|hide not allowed by ACL")},
      {"creating a window",
       &main,
       "plugin:window|create",
       {},
       error("Command plugin:window|create not allowed by ACL")},
      {"creating a web view",
       &main,
       "plugin:webview|create_webview",
       {},
       error("Command plugin:webview|create_webview not allowed by ACL")},
      {"opening a URL",
       &config,
       "plugin:opener|open_url",
       {{"url", "https://a.example/"}},
       error("Command plugin:opener|open_url not allowed by ACL")},
      {"a window without the grant",
       &other,
       "plugin:event|listen",
       {{"event", "config-changed"}, {"handler", 1}},
       error("Command plugin:event|listen not allowed by ACL")},
      // Arguments and names.
      {"visible missing",
       &main,
       "set_traffic_light_visibility",
       {},
       error("invalid args `visible` for command `set_traffic_light_visibility`: command "
             "set_traffic_light_visibility missing required key visible")},
      {"visible \"no\"",
       &main,
       "set_traffic_light_visibility",
       {{"visible", "no"}},
       error("invalid args `visible` for command `set_traffic_light_visibility`: invalid type: "
             "string \"no\", expected a boolean")},
      {"bad event name",
       &config,
       "plugin:event|emit",
       {{"event", "config changed!"}},
       error(std::string(kInvalidEventName))},
      {"listening to a bad event name",
       &main,
       "plugin:event|listen",
       {{"event", "a.b"}, {"handler", 1}},
       error(std::string(kInvalidEventName))},
      // Origins.
      {"a page from another origin",
       &main,
       "plugin:event|emit",
       {{"event", "config-changed"}},
       error("Command plugin:event|emit not allowed from origin https://evil.example"),
       "https://evil.example"},
      {"a host command from another origin",
       &main,
       "set_traffic_light_visibility",
       {{"visible", false}},
       error("Command set_traffic_light_visibility not allowed from origin file://"),
       "file://"},
  };
  for (const auto& c : cases) {
    // reply_or_error folds both outcomes into one Json, so a row compares the same way whether it
    // expects a reply or an error text.
    EXPECT_EQ(reply_or_error(call(*c.from, c.command, c.args, c.origin)), c.expected) << c.name;
  }
  // Nothing above reached the buttons, the main window's close or a file outside the folder.
  EXPECT_TRUE(main.buttons_visible);
  // Each log holds the one granted action of its window; the refused close, resize, move and hide
  // left no entry.
  EXPECT_EQ(main.log, std::vector<std::string>{"toggle_maximize"});
  EXPECT_EQ(config.log, std::vector<std::string>{"close"});
  // This is where "../x.json" would have landed.
  EXPECT_FALSE(fs::exists(data.path.parent_path() / "x.json"));
}

// Asks the set directly, so operations that have no handler in this fixture can be checked as
// well.
TEST_F(BridgeTest, PermissionSetGrantsEveryGroupToTheTwoWindowsOnly) {
  const auto permissions = PermissionSet::program_default();
  for (const char* op :
       {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to",
        "plugin:store|load", "plugin:store|get_store", "plugin:store|reset", "plugin:store|reload",
        "plugin:window-state|filename", "plugin:window-state|restore_state",
        "plugin:window-state|save_window_state", "plugin:window|close",
        "plugin:window|start_dragging", "plugin:window|toggle_maximize", "plugin:window|inner_size",
        "plugin:window|is_always_on_top", "plugin:window|cursor_position"}) {
    EXPECT_TRUE(permissions.allows("main", op)) << op;
    EXPECT_TRUE(permissions.allows("config", op)) << op;
    EXPECT_FALSE(permissions.allows("other", op)) << op;
  }
  // Names close to a granted one are refused too: toggle_maximize is granted but maximize is not,
  // is_always_on_top but not set_always_on_top.
  for (const char* op :
       {"plugin:window|set_size", "plugin:window|maximize", "plugin:window|set_focus",
        "plugin:window|show", "plugin:window|destroy", "plugin:window|set_decorations",
        "plugin:window|set_always_on_top", "plugin:webview|create_webview_window",
        "plugin:opener|open_path", "plugin:fs|write_file", "plugin:shell|execute"}) {
    EXPECT_FALSE(permissions.allows("main", op)) << op;
  }
}

TEST_F(BridgeTest, TrafficLightsActOnTheCallingWindowOnly) {
  // The config window goes first, while main is still untouched, so a command that acted on main
  // whoever called would fail here.
  ASSERT_TRUE(call(config, "set_traffic_light_visibility", {{"visible", false}}));
  EXPECT_FALSE(config.buttons_visible);
  EXPECT_TRUE(main.buttons_visible);

  // Each value comes twice in a row: the call sets a state and does not toggle it, so the repeat
  // must change nothing.
  for (bool visible : {false, false, true, true}) {
    EXPECT_EQ(reply_or_error(call(main, "set_traffic_light_visibility", {{"visible", visible}})),
              Json(nullptr));
    EXPECT_EQ(main.buttons_visible, visible);
  }
  // A refused call leaves the buttons as they were.
  ASSERT_TRUE(call(main, "set_traffic_light_visibility", {{"visible", false}}));
  // The buttons are hidden beforehand because a loose reading of 1 as true would then show them.
  EXPECT_FALSE(call(main, "set_traffic_light_visibility", {{"visible", 1}}));
  EXPECT_FALSE(main.buttons_visible);
}

TEST_F(BridgeTest, EventsReachEveryListenerInEveryView) {
  std::vector<Json> host_payloads;
  bridge.events().listen_host("config-changed",
                              [&](const Json& payload) { host_payloads.push_back(payload); });
  // Two listeners in one view and one in the other, told apart by handler number. The main view
  // must get the event once per handler, not once per window.
  for (auto [window, handler] : {std::pair{&main, 11}, {&main, 12}, {&config, 21}}) {
    ASSERT_TRUE(
        call(*window, "plugin:event|listen",
             {{"event", "config-changed"}, {"target", {{"kind", "Any"}}}, {"handler", handler}}));
  }
  ASSERT_TRUE(call(main, "plugin:event|listen", {{"event", "titlebar-show"}, {"handler", 13}}));

  const Json record{{"strategicRoles", true}, {"theme", "light"}};
  ASSERT_TRUE(
      call(config, "plugin:event|emit", {{"event", "config-changed"}, {"payload", record}}));
  ASSERT_TRUE(call(config, "plugin:event|emit", {{"event", "config-changed"}}));  // unit payload
  // The trailing space makes the name invalid; it is not trimmed to "config-changed".
  ASSERT_FALSE(call(config, "plugin:event|emit", {{"event", "config-changed "}}));

  // Collects what one handler of a window received, in order of arrival. A delivery is a pair of
  // handler number and event, and the event is JSON text.
  const auto payloads = [](const FakeWindow& window, std::uint64_t handler) {
    std::vector<Json> seen;
    for (const auto& [id, event] : window.deliveries) {
      if (id != handler) continue;
      const Json delivery = Json::parse(event);
      EXPECT_EQ(delivery["event"], "config-changed");
      // at() throws if the member is missing, so an emit without a payload has to arrive with an
      // explicit null.
      seen.push_back(delivery.at("payload"));
    }
    return seen;
  };
  // In order of emission; the refused third emit adds nothing.
  const std::vector<Json> expected{record, nullptr};
  EXPECT_EQ(payloads(main, 11), expected);
  EXPECT_EQ(payloads(main, 12), expected);
  EXPECT_EQ(payloads(config, 21), expected);
  EXPECT_EQ(payloads(main, 13), std::vector<Json>{});
  EXPECT_EQ(host_payloads, expected);
}

// The view that listens is not the one that changes the store, so the announcement has to cross
// windows. Loading the store announces nothing: just the set and the delete are expected.
TEST_F(BridgeTest, StoreChangesAreAnnouncedToListeningViews) {
  ASSERT_TRUE(call(main, "plugin:event|listen", {{"event", "store://change"}, {"handler", 4}}));
  const auto rid = call(config, "plugin:store|load", {{"path", "plumora-config.json"}});
  ASSERT_TRUE(rid);
  ASSERT_TRUE(call(config, "plugin:store|set", {{"rid", *rid}, {"key", "k"}, {"value", 5}}));
  ASSERT_TRUE(call(config, "plugin:store|delete", {{"rid", *rid}, {"key", "k"}}));
  shell.run_posted();  // notifications reach the views from the main thread

  std::vector<Json> payloads;
  for (const auto& [id, event] : main.deliveries) payloads.push_back(Json::parse(event)["payload"]);
  // The events carry the full path, not the relative one given to load.
  const std::string path = (data.path / "plumora-config.json").string();
  // The delete arrives with a null value, and exists is what tells a removed key from one that
  // holds null.
  EXPECT_EQ(
      payloads,
      (std::vector<Json>{
          {{"path", path}, {"resourceId", *rid}, {"key", "k"}, {"value", 5}, {"exists", true}},
          {{"path", path},
           {"resourceId", *rid},
           {"key", "k"},
           {"value", nullptr},
           {"exists", false}},
      }));
}

}  // namespace
}  // namespace plumora::bridge
