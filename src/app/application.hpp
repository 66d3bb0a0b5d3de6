#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_config.hpp"
#include "app/host_service.hpp"
#include "bridge/bridge.hpp"
#include "core/result.hpp"
#include "recovery/crash_loop_guard.hpp"
#include "shell/shell.hpp"

namespace plumora::app {

// Ends the process after printing `message` to standard error. Tests pass one that throws.
using FatalHandler = std::function<void(const std::string& message)>;
[[noreturn]] void abort_with_message(const std::string& message);

using SetupHook = std::function<Result<void>(HostContext& context)>;
// Receives the host's few log lines (a dead web process and what was done about it).
using LogSink = std::function<void(const std::string& line)>;
using CommandRegistrar = std::function<void(bridge::Bridge& bridge)>;

class Application;

// Collects services, host commands and the start-up hook before the application is built.
class AppBuilder {
 public:
  AppBuilder& add_service(std::unique_ptr<HostService> service);
  AppBuilder& add_commands(CommandRegistrar registrar);
  AppBuilder& on_setup(SetupHook hook);

  std::unique_ptr<Application> build(shell::ShellBackend& backend, AppConfig config,
                                     FatalHandler fatal);

 private:
  std::vector<std::unique_ptr<HostService>> services_;
  std::vector<CommandRegistrar> commands_;
  SetupHook setup_hook_;
};

// The running application: creates the configured windows when the loop is ready, runs the
// start-up hook, and hands window, view and exit events to the services and the bridge.
class Application final : public shell::ShellObserver {
 public:
  Application(shell::ShellBackend& backend, AppConfig config,
              std::vector<std::unique_ptr<HostService>> services,
              std::vector<CommandRegistrar> commands, SetupHook setup_hook, FatalHandler fatal);

  // Runs the event loop to its end and answers the exit status.
  Result<int> run();

  HostContext& context() { return *context_; }
  bridge::Bridge& bridge() { return *bridge_; }
  HostService* find_service(std::string_view name);
  // Standard error unless set.
  void set_log_sink(LogSink sink) { log_ = std::move(sink); }

  // ShellObserver
  void on_ready() override;
  void on_window_created(shell::Window& window) override;
  void on_window_event(shell::Window& window, const shell::WindowEvent& event) override;
  void on_menu_item(std::string_view id) override;
  void on_view_message(shell::Window& window, shell::ViewMessage message,
                       shell::Responder respond) override;
  void on_view_reset(shell::Window& window) override;
  shell::ViewRecovery on_view_terminated(shell::Window& window,
                                         shell::ViewTermination reason) override;
  void on_view_reload_requested(shell::Window& window) override;
  bool on_link_activated(const shell::LinkActivation& link) override;
  void on_exit() override;

 private:
  shell::ShellBackend& backend_;
  AppConfig config_;
  std::vector<std::unique_ptr<HostService>> services_;
  SetupHook setup_hook_;
  FatalHandler fatal_;
  std::unique_ptr<bridge::Bridge> bridge_;
  std::unique_ptr<HostContext> context_;
  MenuEventHandler menu_handler_;
  LinkHandler link_handler_;
  recovery::CrashLoopGuard crash_loop_guard_;
  LogSink log_;
  bool exited_ = false;
};

}  // namespace plumora::app
