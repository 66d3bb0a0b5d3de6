/*
 * Checks the rate limit on page log lines and the bridge command that feeds it. The limiter is
 * tested alone on a hand-moved clock, with refill and burst small enough to count by hand. The
 * command is then called through a bridge rig, where its arguments are validated before anything
 * is written and the window label comes from the caller, not from the arguments.
 */
#include "bridge/page_log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fakes/bridge_rig.hpp"

namespace plumora::bridge {
namespace {

using namespace std::chrono_literals;
using testing::BridgeRig;

// A page log on a clock the test moves, its lines collected.
struct LogRig {
  // The log's callbacks capture the rig's address, so a rig must stay where it was built for as
  // long as its log is used.
  std::vector<std::string> lines;
  std::chrono::steady_clock::time_point now{};
  std::shared_ptr<PageLog> log = std::make_shared<PageLog>(
      [this](std::string_view line) { lines.emplace_back(line); }, [this] { return now; },
      PageLog::Limits{.lines_per_second = 2, .burst = 3});
};

TEST(PageLog, LetsABurstThroughThenCountsTheDroppedLinesOnce) {
  LogRig rig;
  for (int i = 0; i < 10; ++i) rig.log->write("main", "error", "line " + std::to_string(i));
  EXPECT_EQ(rig.lines, (std::vector<std::string>{"[main] error: line 0", "[main] error: line 1",
                                                 "[main] error: line 2"}));
  // Half a second refills one token: the count of the seven dropped lines, then the line.
  rig.now += 500ms;
  rig.log->write("main", "warn", "later");
  // The single token went to "later", and the notice cost none, so this line is dropped and opens
  // a new count.
  rig.log->write("main", "warn", "dropped again");
  // Three burst lines, one notice and "later" make five.
  EXPECT_EQ(rig.lines.size(), 5u);
  EXPECT_EQ(rig.lines[3], "[main] … 7 lines dropped");
  EXPECT_EQ(rig.lines[4], "[main] warn: later");
  // A long pause refills the burst, never more.
  rig.now += 1h;
  for (int i = 0; i < 5; ++i) rig.log->write("main", "error", "x");
  // An hour at two lines a second would be 7200 tokens, but the bucket holds 3: five earlier
  // lines, a notice and three new ones make nine. The last two writes are dropped and not yet
  // reported.
  EXPECT_EQ(rig.lines.size(), 9u);
  EXPECT_EQ(rig.lines[5], "[main] … 1 line dropped");
}

TEST(PageLog, EveryWindowHasItsOwnBudgetAndCannotForgeLines) {
  LogRig rig;
  for (int i = 0; i < 5; ++i) rig.log->write("main", "error", "flood");
  // "main" has used up its burst, yet this line passes. The newline and the escape byte each
  // become a space, so a message can neither start a second line nor send terminal codes.
  rig.log->write("config", "warn", "two\nlines\x1b[31m");
  EXPECT_EQ(rig.lines.back(), "[config] warn: two lines [31m");
}

TEST(PageLogCommand, ChecksItsArgumentsAndWritesUnderTheCallersLabel) {
  BridgeRig bridge;
  LogRig rig;
  register_page_log_command(bridge.bridge, rig.log);
  // Calls as the config window and returns a plain string, with "no error" for success, so both
  // outcomes compare the same way.
  const auto error_of = [&](Json args) {
    auto answer = bridge.call(bridge.config, std::string(kLogPageMessage), std::move(args));
    return answer ? std::string("no error") : answer.error().text;
  };
  const std::string prefix = "invalid args `";
  struct Case {
    Json args;
    std::string error;
  };
  // A missing key, a wrong type and a disallowed value give different errors, each naming the
  // argument at fault. The last row is one byte over the limit.
  const Case cases[] = {
      {{{"message", "m"}},
       "invalid args `level` for command `log_page_message`: command log_page_message missing "
       "required key level"},
      {{{"level", "error"}},
       "invalid args `message` for command `log_page_message`: command log_page_message "
       "missing required key message"},
      {{{"level", 1}, {"message", "m"}},
       "invalid args `level` for command `log_page_message`: invalid type: integer `1`, "
       "expected a string"},
      {{{"level", "info"}, {"message", "m"}},
       "invalid args `level` for command `log_page_message`: expected \"error\" or \"warn\""},
      {{{"level", "warn"}, {"message", Json::array()}},
       "invalid args `message` for command `log_page_message`: invalid type: sequence, "
       "expected a string"},
      {{{"level", "warn"}, {"message", std::string(kPageMessageMaxBytes + 1, 'a')}},
       "invalid args `message` for command `log_page_message`: longer than 4096 bytes (4097)"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.args), c.error) << c.args.dump();
  // A refused call must leave no trace in the log.
  EXPECT_TRUE(rig.lines.empty());

  // Exactly 4096 bytes still passes; the limit is inclusive.
  EXPECT_EQ(error_of({{"level", "warn"}, {"message", std::string(kPageMessageMaxBytes, 'a')}}),
            "no error");
  // The extra "label" claims to be main, but the line is still written under config, the window
  // that made the call.
  EXPECT_EQ(error_of({{"level", "error"}, {"message", "no WebGL 2"}, {"label", "main"}}),
            "no error");
  ASSERT_EQ(rig.lines.size(), 2u);
  EXPECT_EQ(rig.lines[1], "[config] error: no WebGL 2");
}

}  // namespace
}  // namespace plumora::bridge
