/*
 * Feeds menu item ids to the menu code and checks what reaches the outside world. The shell, the
 * desktop opener, the save callback and a listener on the title-bar event append to the single log
 * in the shell, so one vector comparison covers both the effects and their order. Some tests call
 * the handler directly with the fixture's links; others build the real menu first and go through
 * the callback that the build hands to the host context.
 */
#include "menu/menu_actions.hpp"

#include <gtest/gtest.h>

#include "app/app_config.hpp"
#include "app/build_settings.hpp"
#include "bridge/bridge.hpp"
#include "core/app_scheme.hpp"
#include "fakes/fake_shell.hpp"
#include "opener/link_opener.hpp"

namespace plumora::menu {
namespace {

using testing::FakeShell;

// Records the URLs handed to the desktop, in the shell's log.
class RecordingOpener : public shell::Opener {
 public:
  explicit RecordingOpener(std::vector<std::string>& log) : log_(log) {}
  Result<void> open_url(std::string_view url) override {
    log_.push_back("open:" + std::string(url));
    // The URL is already logged at this point, so a refused URL still shows up as an attempt.
    if (fails) return fail("no handler");
    return {};
  }
  bool fails = false;

 private:
  std::vector<std::string>& log_;
};

// Member order matters: bridge, desktop and context refer to members declared above them, and
// desktop binds to the log inside shell.
struct MenuTest : ::testing::Test {
  FakeShell shell;
  app::AppConfig config = app::build_app_config(false);
  bridge::Bridge bridge{shell, bridge::PermissionSet::program_default(), {std::string(kAppOrigin)}};
  RecordingOpener desktop{shell.log};
  opener::LinkOpener links{desktop};
  app::MenuEventHandler installed;
  // Default-constructed it means success; a test assigns a failure before sending the event.
  Result<void> save_result;
  app::HostContext context{
      .shell = shell,
      .bridge = bridge,
      .config = config,
      .data_dir = fail("no home in tests"),
      .set_menu_event_handler = [this](app::MenuEventHandler h) { installed = std::move(h); },
      .set_link_handler = [](app::LinkHandler) {},
      .save_window_state =
          [this](std::uint32_t flags) {
            // The flags are written in decimal, which is the form the "save:63" entries compare
            // against.
            shell.log.push_back("save:" + std::to_string(flags));
            return save_result;
          },
  };
  const HelpLinks help{
      .article_url = "https://example.org/article",
      .website_url = "https://example.org/",
      .feedback_address = "birds@example.org",
      .version = "1.1.4",
  };

  void SetUp() override {
    bridge.events().listen_host(
        "titlebar-hide", [this](const Json&) { shell.log.emplace_back("emit:titlebar-hide"); });
  }
};

TEST(FeedbackUrl, IsTheTemplateWithAddressAndVersion) {
  // Only the subject is percent-encoded: " (v1.1.4)" becomes "%20%28v1.1.4%29", while the address
  // keeps its "@".
  EXPECT_EQ(feedback_mail_url("feedback@plumora.app", "1.1.4"),
            "mailto:feedback@plumora.app?subject=Plumira%20App%20Feedback%20%28v1.1.4%29");
}

TEST_F(MenuTest, EachItemDoesItsJob) {
  struct Case {
    const char* id;
    bool main_window;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"quit", true, {"save:63", "exit:0"}},
      {"prefs", true, {"emit:titlebar-hide", "create:config"}},
      {"prefs", false, {}},
      {"help_about", true, {"open:https://example.org/article"}},
      {"help_website", true, {"open:https://example.org/"}},
      {"help_feedback",
       true,
       {"open:mailto:birds@example.org?subject=Plumira%20App%20Feedback%20%28v1.1.4%29"}},
      {"unknown", true, {}},
      {"", true, {}},
      {"Quit", true, {}},
  };
  for (const auto& c : cases) {
    shell.log.clear();
    // The rows share one fixture. A settings window left over from an earlier "prefs" row would
    // turn a later request into a mere focus, with no "create:config" entry.
    shell.remove_window("config");
    if (c.main_window) {
      shell.add_window("main");
    } else {
      // Without a main window "prefs" must do nothing at all, neither emit the hide nor create the
      // window.
      shell.remove_window("main");
    }
    handle_menu_event(context, links, help, c.id);
    EXPECT_EQ(shell.log, c.log) << c.id << (c.main_window ? "" : " without a main window");
  }
}

TEST_F(MenuTest, QuitExitsEvenWhenTheStateCannotBeSaved) {
  save_result = fail("disk full");
  handle_menu_event(context, links, help, "quit");
  // The failed save stays in the log ahead of the exit, and the exit status is still 0.
  EXPECT_EQ(shell.log, (std::vector<std::string>{"save:63", "exit:0"}));
  EXPECT_EQ(shell.exit_status, 0);
}

TEST_F(MenuTest, AUrlWithoutHandlerIsIgnored) {
  desktop.fails = true;
  handle_menu_event(context, links, help, "help_about");
  EXPECT_EQ(shell.log, std::vector<std::string>{"open:https://example.org/article"});
}

TEST_F(MenuTest, BuildInstallsTheMenuThenRoutesItsItems) {
  ASSERT_TRUE(build_app_menu(context, links));
  ASSERT_TRUE(shell.menu);
  EXPECT_EQ(shell.menu->menus.size(), 3u);
  ASSERT_TRUE(installed);

  // Drops whatever the build itself logged, so that only the routed item is compared.
  shell.log.clear();
  installed("help_feedback");
  // The built menu takes its address from the build settings, not from the fixture's help links.
  EXPECT_EQ(shell.log, std::vector<std::string>{
                           "open:" + feedback_mail_url(build::kFeedbackAddress, "1.1.4")});
}

TEST_F(MenuTest, BuildReturnsAMenuThatCannotBeInstalled) {
  shell.menu_failure = "no menu bar";
  auto built = build_app_menu(context, links);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().text, "no menu bar");
  // An empty std::function converts to false, so this holds only if the setter was not called with
  // a usable handler.
  EXPECT_FALSE(installed) << "no handler for a menu that is not there";
}

}  // namespace
}  // namespace plumora::menu
