#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "core/result.hpp"
#include "shell/shell.hpp"

namespace plumora::bridge {
class Bridge;
}

namespace plumora::app {

struct AppConfig;

using MenuEventHandler = std::function<void(std::string_view id)>;
// Answers whether the host took a link click away from the page.
using LinkHandler = std::function<bool(const shell::LinkActivation& link)>;

// What host services and the start-up hook are given.
struct HostContext {
  shell::Shell& shell;
  bridge::Bridge& bridge;
  const AppConfig& config;
  Result<std::filesystem::path> data_dir;  // the per-user data folder; an error without a home
  // Installs the handler of the menu's custom items.
  std::function<void(MenuEventHandler)> set_menu_event_handler;
  // Installs the handler of link clicks (the link opener's).
  std::function<void(LinkHandler)> set_link_handler;
  // Saves every window's state now (the window-state keeper's "save all"), with `flags`.
  std::function<Result<void>(std::uint32_t flags)> save_window_state;
};

// A service of the host process. Services are registered in a fixed order and receive the
// application's events in that order.
class HostService {
 public:
  virtual ~HostService() = default;
  virtual std::string_view name() const = 0;
  // Runs once while the application is built, before the event loop starts.
  virtual void setup(HostContext& context) = 0;
  // A window was just created (on the main thread).
  virtual void on_window_created(shell::Window&) {}
  virtual void on_window_event(shell::Window&, const shell::WindowEvent&) {}
  // The application is exiting; the event loop still runs.
  virtual void on_exit() {}
};

}  // namespace plumora::app
