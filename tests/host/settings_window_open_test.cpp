/*
 * Exercises opening the settings window, first by calling the routine and then through the bridge
 * command that wraps it. A first request emits the title-bar hide and then creates the window; a
 * request while the window is open only focuses it; a failed creation emits the matching show.
 * Events and window creations land in the shell's log, which makes their order testable, while the
 * main view's deliveries show what its page receives.
 */
#include <gtest/gtest.h>

#include "bridge/bridge.hpp"
#include "core/app_scheme.hpp"
#include "fakes/fake_shell.hpp"
#include "settings_window/config_window.hpp"

namespace plumora::settings_window {
namespace {

using testing::FakeShell;

// A shell with the main window whose view listens to the title-bar events, as the main view does.
struct SettingsWindowTest : ::testing::Test {
  FakeShell shell;
  bridge::Bridge bridge{shell, bridge::PermissionSet::program_default(), {std::string(kAppOrigin)}};
  // A reference to the window the shell holds, so deliveries recorded there can be read directly.
  testing::FakeWindow& main = shell.add_window("main");

  void SetUp() override {
    for (const char* event : {"titlebar-hide", "titlebar-show"}) {
      // The 7 is the listener's id; it comes back as the first half of each delivery to this view.
      ASSERT_TRUE(bridge.events().listen_view("main", event, 7));
      // Puts the event into the same log as the window creations, to check their order.
      bridge.events().listen_host(event, [this, event](const Json& payload) {
        shell.log.push_back(std::string("emit:") + event + ":" + payload.dump());
      });
    }
  }
};

TEST_F(SettingsWindowTest, FirstRequestHidesTheTitleBarThenCreatesTheWindow) {
  ASSERT_TRUE(open_config_window(shell, bridge.events()));

  EXPECT_EQ(shell.log, (std::vector<std::string>{"emit:titlebar-hide:null", "create:config"}));
  // Only the hide was delivered, and the assert guards the index used next.
  ASSERT_EQ(main.deliveries.size(), 1u);
  EXPECT_EQ(main.deliveries[0].first, 7u);
  EXPECT_NE(main.deliveries[0].second.find(R"("event":"titlebar-hide")"), std::string::npos);
  // The hide carries null, whereas the show sent after a failed creation carries an empty object.
  EXPECT_NE(main.deliveries[0].second.find(R"("payload":null)"), std::string::npos);

  ASSERT_EQ(shell.created_options.size(), 1u);
  const auto& options = shell.created_options[0];
  EXPECT_EQ(options.label, "config");
  EXPECT_EQ(options.page, "config.html");
  EXPECT_EQ(options.title, "Plumora Configuration");
  EXPECT_EQ(options.width, 430);
  EXPECT_EQ(options.height, 400);
  EXPECT_FALSE(options.resizable);
  EXPECT_FALSE(options.minimizable);
  EXPECT_FALSE(options.maximizable);
  EXPECT_TRUE(options.closable);
  EXPECT_TRUE(options.centered);
  EXPECT_TRUE(options.visible);
  EXPECT_TRUE(options.focused);
  EXPECT_TRUE(options.decorations);
  EXPECT_FALSE(options.overlay_titlebar);
  // Ties the settings window to the main window as its parent.
  EXPECT_EQ(options.transient_for, "main");
}

TEST_F(SettingsWindowTest, SecondRequestOnlyFocusesTheOpenWindow) {
  ASSERT_TRUE(open_config_window(shell, bridge.events()));
  auto* config = shell.fake("config");
  ASSERT_NE(config, nullptr);
  // Cleared by hand so that a true value at the end can only come from the second request.
  config->focused = false;
  shell.log.clear();
  main.deliveries.clear();

  ASSERT_TRUE(open_config_window(shell, bridge.events()));

  EXPECT_TRUE(shell.log.empty()) << "no event and no second window";
  EXPECT_TRUE(main.deliveries.empty());
  // Window calls go to the window's own log, which is why the shell's log stays empty here.
  EXPECT_EQ(config->log, std::vector<std::string>{"set_focus"});
  EXPECT_TRUE(config->focused);
}

TEST_F(SettingsWindowTest, AFailedFocusIsIgnored) {
  ASSERT_TRUE(open_config_window(shell, bridge.events()));
  // Makes the calls on this window fail; opening must still report success and must not create a
  // second window.
  shell.fake("config")->failure = "gone";
  shell.log.clear();

  EXPECT_TRUE(open_config_window(shell, bridge.events()));
  EXPECT_TRUE(shell.log.empty());
}

TEST_F(SettingsWindowTest, AClosedWindowIsCreatedAfreshWithANewHide) {
  ASSERT_TRUE(open_config_window(shell, bridge.events()));
  // Once the window is gone from the shell, the next request counts as a first one and goes
  // through both steps again.
  shell.remove_window("config");
  shell.log.clear();

  ASSERT_TRUE(open_config_window(shell, bridge.events()));
  EXPECT_EQ(shell.log, (std::vector<std::string>{"emit:titlebar-hide:null", "create:config"}));
}

TEST_F(SettingsWindowTest, AWindowThatCannotBeCreatedTakesTheForcedHideBack) {
  shell.create_failure = "no display";

  auto opened = open_config_window(shell, bridge.events());

  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().text, "no display");
  // The creation attempt is logged although it fails. The hide had already gone out by then, so
  // the show has to follow or the title bar would stay hidden.
  EXPECT_EQ(shell.log, (std::vector<std::string>{"emit:titlebar-hide:null", "create:config",
                                                 "emit:titlebar-show:{}"}));
}

TEST_F(SettingsWindowTest, HostCommandRunsTheRoutineForAnyViewAndRepliesNull) {
  register_open_config_window_command(bridge);
  // Called from a window the permission set does not name: host commands are not checked.
  auto& other = shell.add_window("elsewhere");
  // Two layers: the optional is empty until the callback has run, and the Result inside tells
  // success from failure.
  std::optional<Result<Json>> reply;

  bridge.dispatch(other, {"open_config_window", Json::object(), std::string(kAppOrigin)},
                  [&](Result<Json> result) { reply = std::move(result); });

  ASSERT_TRUE(reply && *reply);
  // The first star unwraps the optional, the second the Result.
  EXPECT_EQ(**reply, Json(nullptr));
  EXPECT_EQ(shell.log, (std::vector<std::string>{"emit:titlebar-hide:null", "create:config"}));
}

TEST_F(SettingsWindowTest, HostCommandReportsAWindowThatCannotBeCreated) {
  register_open_config_window_command(bridge);
  shell.create_failure = "no display";
  std::optional<Result<Json>> reply;

  bridge.dispatch(main, {"open_config_window", Json::object(), std::string(kAppOrigin)},
                  [&](Result<Json> result) { reply = std::move(result); });

  // Checked before the Result, so a command that never answers fails here instead of being read as
  // an error reply.
  ASSERT_TRUE(reply);
  ASSERT_FALSE(*reply);
  EXPECT_EQ(reply->error().text, "no display");
}

}  // namespace
}  // namespace plumora::settings_window
