#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/app_config.hpp"
#include "app/application.hpp"
#include "app/host_service.hpp"
#include "app/startup_thread.hpp"
#include "shell/shell.hpp"

namespace plumora::app {

// Everything the start-up sequence puts together; main() passes the real parts, tests fakes.
struct StartupParts {
  // The host services, in their registration order.
  std::function<std::vector<std::unique_ptr<HostService>>()> make_services;
  std::vector<CommandRegistrar> commands;
  SetupHook setup_hook;
  ThreadRunner thread_runner;
  std::function<AppConfig()> build_config;
  std::function<std::unique_ptr<shell::ShellBackend>(const AppConfig&)> make_backend;
  FatalHandler fatal;
};

// The start-up sequence: register the services in order, install the host commands and the
// start-up hook, assemble the configuration on an 8 MiB start-up thread, then build the
// application and run its event loop. Answers the exit status; fatal failures go to `fatal`.
int start_application(StartupParts parts);

}  // namespace plumora::app
