/*
 * Takes calls from views, decides whether they may run and hands them to the registered handler. A
 * call passes through receive, which parses the text and attaches the origin of the message, then
 * dispatch, which guards the answer and catches exceptions, then route, which checks and looks up.
 * The origin is tested before any lookup; host commands then run without consulting the permission
 * set, which is asked for the remaining names that begin with "plugin:".
 */
#include "bridge/bridge.hpp"

#include <atomic>
#include <exception>
#include <memory>

#include "bridge/event_commands.hpp"
#include "core/log.hpp"
#include "core/text.hpp"

namespace plumora::bridge {

Bridge::Bridge(shell::Shell& shell, PermissionSet permissions,
               std::set<std::string, std::less<>> origins)
    : shell_(shell),
      permissions_(std::move(permissions)),
      origins_(std::move(origins)),
      events_(shell) {
  // The handlers registered here keep a reference to this object, so it must stay at its address
  // for as long as they can run.
  register_event_commands(*this);
}

void Bridge::add_host_command(std::string name, CommandHandler handler) {
  // Registering a name again replaces the earlier handler.
  host_commands_.insert_or_assign(std::move(name), std::move(handler));
}

void Bridge::add_service_command(std::string name, CommandHandler handler) {
  service_commands_.insert_or_assign(std::move(name), std::move(handler));
}

void Bridge::receive(shell::Window& caller, const shell::ViewMessage& message,
                     shell::Responder respond) {
  auto call = parse_view_message(message.text);
  if (!call) {
    respond(std::unexpected(call.error()));
    return;
  }
  dispatch(caller, {std::move(call->command), std::move(call->args), message.origin},
           std::move(respond));
}

void Bridge::dispatch(shell::Window& caller, ViewCall call, shell::Responder respond) {
  // Whatever a page sends, the call is answered exactly once and the host goes on: a command
  // that throws is answered with an error, and an answer after the first one is dropped.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  // Handlers receive copies of this responder, so the flag is shared between the copies. The
  // exchange is atomic: if two threads answer together, one sees false and passes its result on,
  // the other's is dropped.
  const shell::Responder once = [answered, respond = std::move(respond)](Result<Json> result) {
    if (!answered->exchange(true)) respond(std::move(result));
  };
  // Copied because call is moved into route, and the catch blocks still need the name.
  const std::string name = call.command;
  try {
    route(caller, std::move(call), once);
  } catch (const std::exception& error) {
    log_line(concat("command ", name, " failed: ", error.what()));
    once(fail(concat("Command ", name, " failed: ", error.what())));
  } catch (...) {
    log_line(concat("command ", name, " failed"));
    once(fail(concat("Command ", name, " failed.")));
  }
}

void Bridge::route(shell::Window& caller, ViewCall call, const shell::Responder& respond) {
  const auto& name = call.command;
  if (!origins_.contains(call.origin)) {
    respond(fail(concat("Command ", name, " not allowed from origin ", call.origin)));
    return;
  }
  const CallContext context{shell_, caller};
  if (auto it = host_commands_.find(name); it != host_commands_.end()) {
    it->second(context, call.args, respond);
    return;
  }
  if (name.starts_with("plugin:")) {
    // Checked before the lookup, so a refused caller gets the same answer whether or not the
    // operation exists. A granted name without a handler falls through to "not found".
    if (auto allowed = permissions_.check(caller.label(), name); !allowed) {
      respond(std::unexpected(allowed.error()));
      return;
    }
    if (auto it = service_commands_.find(name); it != service_commands_.end()) {
      it->second(context, call.args, respond);
      return;
    }
  }
  respond(fail(concat("Command ", name, " not found")));
}

}  // namespace plumora::bridge
