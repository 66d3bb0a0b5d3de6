#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/application.hpp"
#include "fakes/fake_shell.hpp"
#include "recovery/crash_loop_guard.hpp"
#include "recovery/recovery_page.hpp"

namespace plumora::recovery {
namespace {

using namespace std::chrono_literals;
using shell::ViewRecovery;
using shell::ViewTermination;
using Time = std::chrono::steady_clock::time_point;

// A guard on a clock the test moves.
struct GuardTest : ::testing::Test {
  Time now{};
  CrashLoopGuard guard{[this] { return now; }};
};

TEST_F(GuardTest, ThirdDeathWithinAMinuteStopsTheReloads) {
  // Seconds after the start at which the window's process dies, and what is done each time.
  struct Case {
    std::vector<int> deaths;
    std::vector<ViewRecovery> expected;
  };
  const std::vector<Case> cases{
      {{0, 10, 20}, {ViewRecovery::reload, ViewRecovery::reload, ViewRecovery::explain}},
      // Every further death while three lie within the last minute is explained too.
      {{0, 1, 2, 3},
       {ViewRecovery::reload, ViewRecovery::reload, ViewRecovery::explain, ViewRecovery::explain}},
      // The first death is a minute old when the third comes: it no longer counts.
      {{0, 30, 60}, {ViewRecovery::reload, ViewRecovery::reload, ViewRecovery::reload}},
      {{0, 30, 59}, {ViewRecovery::reload, ViewRecovery::reload, ViewRecovery::explain}},
      // A quiet minute after the explanation: reloading again.
      {{0, 1, 2, 63},
       {ViewRecovery::reload, ViewRecovery::reload, ViewRecovery::explain, ViewRecovery::reload}},
  };
  for (const auto& c : cases) {
    CrashLoopGuard fresh{[this] { return now; }};
    std::vector<ViewRecovery> actions;
    for (const int second : c.deaths) {
      now = Time{} + std::chrono::seconds(second);
      actions.push_back(fresh.on_termination("main"));
    }
    EXPECT_EQ(actions, c.expected) << "deaths at " << ::testing::PrintToString(c.deaths);
  }
}

TEST_F(GuardTest, WindowsAreCountedApartAndForgottenWhenTheyGo) {
  EXPECT_EQ(guard.on_termination("main"), ViewRecovery::reload);
  EXPECT_EQ(guard.on_termination("main"), ViewRecovery::reload);
  EXPECT_EQ(guard.on_termination("config"), ViewRecovery::reload);
  EXPECT_EQ(guard.recent_deaths("main"), 2);
  guard.forget("main");
  EXPECT_EQ(guard.recent_deaths("main"), 0);
  EXPECT_EQ(guard.on_termination("main"), ViewRecovery::reload);
  EXPECT_EQ(guard.recent_deaths("config"), 1);
  now += 60s;
  EXPECT_EQ(guard.recent_deaths("config"), 0);
}

TEST(RecoveryPage, SaysWhatHappenedAndLinksBackWithNoScriptOrOutsideContent) {
  const std::string html =
      recovery_page_html(ViewTermination::crashed, 3, "plumora://app/index.html");
  EXPECT_NE(html.find("stopped unexpectedly 3 times within a minute"), std::string::npos);
  EXPECT_NE(html.find(R"(<a id="reload" href="plumora://app/index.html">Reload</a>)"),
            std::string::npos);
  EXPECT_NE(html.find(R"(content="default-src 'none'; style-src 'unsafe-inline'")"),
            std::string::npos);
  for (const char* absent : {"<script", "http:", "https:", "src=", "@import", "url("}) {
    EXPECT_EQ(html.find(absent), std::string::npos) << absent;
  }
  EXPECT_NE(
      recovery_page_html(ViewTermination::exceeded_memory_limit, 3, "x").find("ran out of memory"),
      std::string::npos);
  // The address is text in an attribute, whatever it holds.
  const std::string odd =
      recovery_page_html(ViewTermination::crashed, 3, R"(a"><script>x</script>)");
  EXPECT_NE(odd.find(R"(href="a&quot;&gt;&lt;script&gt;x&lt;/script&gt;")"), std::string::npos);
  EXPECT_EQ(odd.find("<script"), std::string::npos);
}

// The application's side: the dead page's subscriptions end, the reason is logged, and the
// third death within a minute asks for the explanation.
TEST(ViewTerminated, DropsTheSubscriptionsLogsWhyAndDecides) {
  testing::FakeShell backend;
  app::Application application(backend, app::build_app_config(false), {}, {}, {},
                               [](const std::string&) {});
  std::vector<std::string> log;
  application.set_log_sink([&](const std::string& line) { log.push_back(line); });
  auto& main = backend.add_window("main");
  auto& config = backend.add_window("config");
  auto& events = application.bridge().events();
  ASSERT_TRUE(events.listen_view("main", "config-changed", 1));
  ASSERT_TRUE(events.listen_view("config", "config-changed", 2));

  EXPECT_EQ(application.on_view_terminated(main, ViewTermination::crashed), ViewRecovery::reload);
  EXPECT_EQ(events.listener_count("config-changed"), 1u);
  ASSERT_TRUE(events.emit("config-changed", Json::object()));
  EXPECT_TRUE(main.deliveries.empty());
  EXPECT_EQ(config.deliveries.size(), 1u);

  EXPECT_EQ(application.on_view_terminated(main, ViewTermination::exceeded_memory_limit),
            ViewRecovery::reload);
  EXPECT_EQ(application.on_view_terminated(main, ViewTermination::terminated_by_api),
            ViewRecovery::explain);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "Plumora: the web process of window `main` crashed; reloading its page",
                     "Plumora: the web process of window `main` exceeded its memory limit; "
                     "reloading its page",
                     "Plumora: the web process of window `main` was terminated (3 times within a "
                     "minute); showing an explanation instead of reloading",
                 }));
  // Another window has its own count.
  EXPECT_EQ(application.on_view_terminated(config, ViewTermination::crashed), ViewRecovery::reload);
}

}  // namespace
}  // namespace plumora::recovery
