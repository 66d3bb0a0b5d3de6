#pragma once

#include <span>
#include <string>
#include <variant>

namespace plumora::app {

// What the program's command line accepts, fixed when it is built.
struct CommandLineSpec {
  std::string product_name;         // "Plumora"
  std::string version;              // the project's version
  bool accepts_automation = false;  // builds for the real-engine tests take "--automation"
};

// Start the application.
struct LaunchRequest {
  bool automation = false;
};

// End at once with `status`, printing `out` to standard output and `err` to standard error.
struct ExitRequest {
  int status = 0;
  std::string out;
  std::string err;
};

using CommandLineOutcome = std::variant<LaunchRequest, ExitRequest>;

// Exit status of a command line the program does not understand.
inline constexpr int kUsageErrorStatus = 2;

// Reads the program's arguments (`args[0]` is the program's own path). "--help" and "--version"
// answer on standard output with status 0; an unknown option or a stray argument gives one line
// of error and a hint at "--help" on standard error, with kUsageErrorStatus, before any window.
CommandLineOutcome read_command_line(std::span<const char* const> args,
                                     const CommandLineSpec& spec);

}  // namespace plumora::app
