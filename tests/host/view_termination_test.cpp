/*
 * Checks what happens when the process that draws a window dies: reload the page, or stop and show
 * an explanation. The guard is tested first, on a clock set by hand, so deaths can be placed to
 * the second without waiting. The wording of the explanation comes next. The last test drives the
 * whole application with a fake shell, where a death must also end the page's subscriptions and be
 * logged. The order of calls matters throughout, because earlier deaths and reload requests decide
 * the next answer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/application.hpp"
#include "fakes/fake_shell.hpp"
#include "recovery/crash_loop_guard.hpp"
#include "recovery/termination_text.hpp"

namespace plumora::recovery {
namespace {

using namespace std::chrono_literals;
using shell::ExplainTermination;
using shell::ViewTermination;
using Time = std::chrono::steady_clock::time_point;

// A guard on a clock the test moves.
struct GuardTest : ::testing::Test {
  Time now{};
  // The guard asks the lambda for the time, so changing `now` moves its clock. `now` is declared
  // first so that it exists before the guard does.
  CrashLoopGuard guard{[this] { return now; }};

  // Sets a time counted from the start, not a step forward from the current one.
  void at(int second) { now = Time{} + std::chrono::seconds(second); }
  // 'r' for a reload, 'e' for an explanation, per death.
  std::string deaths_at(std::initializer_list<int> seconds, std::string_view label = "main") {
    std::string actions;
    for (const int second : seconds) {
      at(second);
      actions += guard.on_termination(label).explain ? 'e' : 'r';
    }
    return actions;
  }
};

TEST_F(GuardTest, ThirdDeathWithinAMinuteStopsTheReloads) {
  // Seconds after the start at which the window's process dies, and what is done each time.
  struct Case {
    std::vector<int> deaths;
    std::string expected;
  };
  // The window is open at its far end. At second 60 the death at 0 is exactly a minute old and
  // drops out, leaving two; at second 59 it still counts, and the third death is explained.
  const std::vector<Case> cases{
      {{0, 10, 20}, "rre"},
      // The first death is a minute old when the third comes: it no longer counts.
      {{0, 30, 60}, "rrr"},
      {{0, 30, 59}, "rre"},
  };
  for (const auto& c : cases) {
    // A new guard for each case, since deaths kept from the case before would spoil the count.
    CrashLoopGuard fresh{[this] { return now; }};
    std::string actions;
    for (const int second : c.deaths) {
      at(second);
      actions += fresh.on_termination("main").explain ? 'e' : 'r';
    }
    EXPECT_EQ(actions, c.expected) << "deaths at " << ::testing::PrintToString(c.deaths);
  }
}

TEST_F(GuardTest, AnExplainedWindowStaysExplainedUntilReloadIsAsked) {
  EXPECT_EQ(deaths_at({0, 1, 2}), "rre");
  // However long the explanation shows, the window does not load by itself: even a death
  // reported after the others have aged out keeps it explained.
  at(600);
  EXPECT_TRUE(guard.explaining("main"));
  // Just one death is recent at second 600, which alone would mean a reload. The answer is still
  // an explanation, because that state ends by request and not by age.
  EXPECT_EQ(deaths_at({600}), "e");
  guard.on_reload_requested("main");
  EXPECT_FALSE(guard.explaining("main"));
}

TEST_F(GuardTest, APageThatDiesRightAfterReloadIsExplainedAgainWithTheTrueCount) {
  EXPECT_EQ(deaths_at({0, 1, 2}), "rre");
  at(5);
  // The request ends the explanation but keeps the history. The deaths at 0, 1, 2 and 6 all fall
  // within a minute, so the next one is the fourth and is explained at once.
  guard.on_reload_requested("main");
  at(6);
  const CrashVerdict fourth = guard.on_termination("main");
  EXPECT_TRUE(fourth.explain);
  EXPECT_EQ(fourth.recent_deaths, 4);
}

TEST_F(GuardTest, ReloadAfterAQuietMinuteGetsThreeTriesAgain) {
  EXPECT_EQ(deaths_at({0, 1, 2}), "rre");
  // At second 70 the newest earlier death is 68 seconds old, so the count starts from nothing and
  // two reloads are allowed again.
  at(70);
  guard.on_reload_requested("main");
  EXPECT_EQ(deaths_at({71, 72, 73}), "rre");
}

TEST_F(GuardTest, WindowsAreCountedApartAndForgottenWhenTheyGo) {
  EXPECT_EQ(deaths_at({0, 0}), "rr");
  EXPECT_EQ(deaths_at({0}, "config"), "r");
  EXPECT_EQ(guard.recent_deaths("main"), 2);
  guard.forget("main");
  EXPECT_EQ(guard.recent_deaths("main"), 0);
  // Without `forget` this would be the third death within the minute and give an "e".
  EXPECT_EQ(deaths_at({0}), "r");
  EXPECT_EQ(guard.recent_deaths("config"), 1);
  // The count is worked out against the current time, so it falls to zero without another event.
  now += 60s;
  EXPECT_EQ(guard.recent_deaths("config"), 0);
}

TEST(Explanation, SaysWhatHappenedHowOftenAndOffersReload) {
  const ExplainTermination text = explanation(ViewTermination::crashed, 3);
  EXPECT_EQ(text.heading, "This window stopped working");
  EXPECT_EQ(text.message,
            "The part of Plumora that draws this window stopped unexpectedly 3 times within a "
            "minute, so it was not started again.");
  // Just a fragment is compared, so the rest of the note can be reworded without breaking the
  // test.
  EXPECT_NE(text.note.find("settings and window positions are safe"), std::string::npos);
  EXPECT_EQ(text.reload_label, "Reload");
  EXPECT_NE(explanation(ViewTermination::exceeded_memory_limit, 7)
                .message.find("ran out of memory 7 times within a minute"),
            std::string::npos);
  EXPECT_EQ(times_text(1), "once");
  EXPECT_EQ(times_text(2), "twice");
  EXPECT_EQ(times_text(12), "12 times");
}

// The application's side: the dead page's subscriptions end, the reason is logged, the third
// death within a minute asks for the explanation with its true count, and only Reload lets the
// page load again.
TEST(ViewTerminated, DropsTheSubscriptionsLogsWhyAndDecides) {
  // Declared before the application, which refers to it, and so destroyed after it.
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

  const auto reloads = [](const shell::ViewRecovery& action) {
    return std::holds_alternative<shell::ReloadPage>(action);
  };
  EXPECT_TRUE(reloads(application.on_view_terminated(main, ViewTermination::crashed)));
  // One of the two listeners is left: the dead page's subscription went, the other window's
  // stayed.
  EXPECT_EQ(events.listener_count("config-changed"), 1u);
  ASSERT_TRUE(events.emit("config-changed", Json::object()));
  EXPECT_TRUE(main.deliveries.empty());
  EXPECT_EQ(config.deliveries.size(), 1u);

  EXPECT_TRUE(
      reloads(application.on_view_terminated(main, ViewTermination::exceeded_memory_limit)));
  // Three different reasons in a row add up to one count; the text names the latest reason with
  // the total.
  const auto third = application.on_view_terminated(main, ViewTermination::terminated_by_api);
  ASSERT_TRUE(std::holds_alternative<ExplainTermination>(third));
  EXPECT_NE(std::get<ExplainTermination>(third).message.find("was shut down 3 times"),
            std::string::npos);
  // Reload allows a new attempt without clearing the count, so the death that follows is explained
  // as the fourth.
  application.on_view_reload_requested(main);
  const auto fourth = application.on_view_terminated(main, ViewTermination::crashed);
  ASSERT_TRUE(std::holds_alternative<ExplainTermination>(fourth));
  EXPECT_NE(std::get<ExplainTermination>(fourth).message.find("4 times"), std::string::npos);
  // The whole log is compared, so a missing, extra or misplaced line fails too. The request to
  // reload has a line of its own between the third and fourth deaths.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "Plumora: the web process of window `main` crashed; reloading its page",
                     "Plumora: the web process of window `main` exceeded its memory limit; "
                     "reloading its page",
                     "Plumora: the web process of window `main` was terminated (3 times within a "
                     "minute); showing an explanation instead of reloading",
                     "Plumora: loading the page of window `main` again, as asked",
                     "Plumora: the web process of window `main` crashed (4 times within a "
                     "minute); showing an explanation instead of reloading",
                 }));
  // Another window has its own count.
  EXPECT_TRUE(reloads(application.on_view_terminated(config, ViewTermination::crashed)));
}

}  // namespace
}  // namespace plumora::recovery
