#include "bridge/bridge.hpp"

#include "bridge/event_commands.hpp"
#include "core/text.hpp"

namespace plumora::bridge {

Bridge::Bridge(shell::Shell& shell, PermissionSet permissions,
               std::set<std::string, std::less<>> origins)
    : shell_(shell),
      permissions_(std::move(permissions)),
      origins_(std::move(origins)),
      events_(shell) {
  register_event_commands(*this);
}

void Bridge::add_host_command(std::string name, CommandHandler handler) {
  host_commands_.insert_or_assign(std::move(name), std::move(handler));
}

void Bridge::add_service_command(std::string name, CommandHandler handler) {
  service_commands_.insert_or_assign(std::move(name), std::move(handler));
}

void Bridge::dispatch(shell::Window& caller, shell::ViewMessage message, shell::Responder respond) {
  const auto& name = message.command;
  if (!origins_.contains(message.origin)) {
    respond(fail(concat("Command ", name, " not allowed from origin ", message.origin)));
    return;
  }
  const CallContext context{shell_, caller};
  if (auto it = host_commands_.find(name); it != host_commands_.end()) {
    it->second(context, message.args, std::move(respond));
    return;
  }
  if (name.starts_with("plugin:")) {
    if (auto allowed = permissions_.check(caller.label(), name); !allowed) {
      respond(std::unexpected(allowed.error()));
      return;
    }
    if (auto it = service_commands_.find(name); it != service_commands_.end()) {
      it->second(context, message.args, std::move(respond));
      return;
    }
  }
  respond(fail(concat("Command ", name, " not found")));
}

}  // namespace plumora::bridge
