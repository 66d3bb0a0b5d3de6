#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "bridge/event_bus.hpp"
#include "bridge/permissions.hpp"
#include "bridge/view_message.hpp"
#include "core/json.hpp"
#include "shell/shell.hpp"

namespace plumora::bridge {

struct CallContext {
  shell::Shell& shell;
  shell::Window& window;  // the calling view's window
};

// Runs on the main thread; answers through `respond`, now or later, from any thread.
using CommandHandler =
    std::function<void(const CallContext& context, const Json& args, shell::Responder respond)>;

// Routes view calls to host commands and service operations, and carries events.
class Bridge {
 public:
  Bridge(shell::Shell& shell, PermissionSet permissions,
         std::set<std::string, std::less<>> origins);

  // The program's own commands; every page of the application may call them.
  void add_host_command(std::string name, CommandHandler handler);
  // Service operations ("plugin:<group>|<op>"), checked against the permission set.
  void add_service_command(std::string name, CommandHandler handler);

  // Reads a message as it arrived from a view and dispatches its call; a message that is not a
  // call is answered with what is wrong with it.
  void receive(shell::Window& caller, const shell::ViewMessage& message, shell::Responder respond);
  // Answers every call exactly once, also when a command throws.
  void dispatch(shell::Window& caller, ViewCall call, shell::Responder respond);

  EventBus& events() { return events_; }
  shell::Shell& shell() { return shell_; }

 private:
  void route(shell::Window& caller, ViewCall call, const shell::Responder& respond);

  shell::Shell& shell_;
  PermissionSet permissions_;
  std::set<std::string, std::less<>> origins_;
  std::map<std::string, CommandHandler, std::less<>> host_commands_;
  std::map<std::string, CommandHandler, std::less<>> service_commands_;
  EventBus events_;
};

}  // namespace plumora::bridge
