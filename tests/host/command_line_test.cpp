/*
 * Checks how a command line and a build's spec turn into one of two outcomes: a request to launch
 * or a request to exit with text and a status. A table of cases runs through read_command_line,
 * and each result is compared with an Expected built by launches, answers or refuses. A further
 * test looks at the help text of the build that accepts the test switch. No process is started, so
 * output and status are read from the returned value.
 */
#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace plumora::app {
namespace {

// The two specs differ only in accepts_automation, so the same arguments giving different outcomes
// under them isolates that switch.
const CommandLineSpec kRelease{.product_name = "Plumora", .version = "1.1.4"};
const CommandLineSpec kTestBuild{
    .product_name = "Plumora", .version = "1.1.4", .accepts_automation = true};

CommandLineOutcome read(std::vector<const char*> args, const CommandLineSpec& spec) {
  return read_command_line(args, spec);
}

// What a command line should lead to: a start (with or without the test switch), an answer on
// standard output with status 0, or a refusal on standard error with the usage status.
struct Expected {
  // Empty means the program must exit rather than start. When set, the value inside is the
  // automation flag the launch must carry.
  std::optional<bool> launch_automation;
  // Matched as a substring, so a case can name one telling piece of a longer help text. An empty
  // part matches any output, which is why refusals get a separate check that nothing went to
  // standard output.
  std::string out_part;
  // Compared whole. It also selects the status: empty expects 0, anything else kUsageErrorStatus.
  std::string err;
};
Expected launches(bool automation) {
  return {automation, "", ""};
}
Expected answers(std::string out_part) {
  return {std::nullopt, std::move(out_part), ""};
}
Expected refuses(const std::string& problem) {
  return {std::nullopt, "",
          "plumora: " + problem + "\nTry 'plumora --help' for more information.\n"};
}

TEST(CommandLine, StartsAnswersOrRefuses) {
  struct Case {
    const char* name;
    std::vector<const char*> args;
    const CommandLineSpec& spec;
    Expected expected;
  };
  const Case cases[] = {
      {"no arguments", {"/usr/bin/plumora"}, kRelease, launches(false)},
      {"only the end of options", {"plumora", "--"}, kRelease, launches(false)},
      {"test switch in a test build", {"plumora", "--automation"}, kTestBuild, launches(true)},
      {"version", {"plumora", "--version"}, kRelease, answers("Plumora 1.1.4\n")},
      {"help", {"plumora", "--help"}, kRelease, answers("--version")},
      {"short help", {"plumora", "-h"}, kRelease, answers("Show the version and exit")},
      {"help wins over starting", {"plumora", "--automation", "-h"}, kTestBuild, answers("Usage:")},
      {"unknown option",
       {"plumora", "--frobnicate"},
       kRelease,
       refuses("Unknown option --frobnicate")},
      {"unknown short option", {"/opt/bin/plumora", "-x"}, kRelease, refuses("Unknown option -x")},
      {"test switch in a release build",
       {"plumora", "--automation"},
       kRelease,
       refuses("Unknown option --automation")},
      {"stray argument (a file)",
       {"plumora", "sky.json"},
       kRelease,
       refuses("Unexpected argument sky.json")},
      {"argument after the end of options",
       {"plumora", "--", "--help"},
       kRelease,
       refuses("Unexpected argument --help")},
      {"unknown option before help",
       {"plumora", "--nope", "--help"},
       kRelease,
       refuses("Unknown option --nope")},
  };
  for (const auto& c : cases) {
    const auto outcome = read(c.args, c.spec);
    // Asks whether the optional is set, not what it holds: launches(false) holds false and still
    // takes this branch.
    if (c.expected.launch_automation) {
      ASSERT_TRUE(std::holds_alternative<LaunchRequest>(outcome)) << c.name;
      EXPECT_EQ(std::get<LaunchRequest>(outcome).automation, *c.expected.launch_automation)
          << c.name;
      continue;
    }
    // Stops the test here on a launch, since std::get below would throw on the wrong alternative.
    ASSERT_TRUE(std::holds_alternative<ExitRequest>(outcome)) << c.name;
    const auto& exit = std::get<ExitRequest>(outcome);
    EXPECT_EQ(exit.status, c.expected.err.empty() ? 0 : kUsageErrorStatus) << c.name;
    EXPECT_NE(exit.out.find(c.expected.out_part), std::string::npos) << c.name << ": " << exit.out;
    if (!c.expected.err.empty()) {
      EXPECT_EQ(exit.out, "") << c.name;
    }
    EXPECT_EQ(exit.err, c.expected.err) << c.name;
  }
}

TEST(CommandLine, HelpKeepsTheTestSwitchOutOfSight) {
  const auto outcome = read({"plumora", "--help"}, kTestBuild);
  const auto& help = std::get<ExitRequest>(outcome).out;
  EXPECT_NE(help.find("plumora [OPTION"), std::string::npos) << help;
  EXPECT_NE(help.find("flock of birds"), std::string::npos) << help;
  // Uses the build that accepts the switch, where a mention of it in the help would be most
  // likely.
  EXPECT_EQ(help.find("automation"), std::string::npos) << help;
}

}  // namespace
}  // namespace plumora::app
