#include "bridge/event_commands.hpp"

#include "bridge/args.hpp"
#include "bridge/bridge.hpp"

namespace plumora::bridge {

namespace {

// Listeners of this program always use the target "any": they hear every emit.
Result<void> check_listen_target(std::string_view command, const Json& args) {
  const Json& target = Args(command, args).optional("target");
  if (target.is_null()) return {};
  if (target.is_object() && target.value("kind", "") == "Any") return {};
  return fail(
      "invalid args `target` for command `listen`: only the target kind \"Any\" is "
      "supported");
}

}  // namespace

void register_event_commands(Bridge& bridge) {
  bridge.add_service_command(
      "plugin:event|listen",
      [&bridge](const CallContext& context, const Json& json, shell::Responder respond) {
        const Args args("listen", json);
        auto event = args.require_string("event");
        if (!event) return respond(std::unexpected(event.error()));
        auto handler = args.require_uint("handler");
        if (!handler) return respond(std::unexpected(handler.error()));
        if (auto target = check_listen_target("listen", json); !target) {
          return respond(std::unexpected(target.error()));
        }
        auto id = bridge.events().listen_view(context.window.label(), *event, *handler);
        if (!id) return respond(std::unexpected(id.error()));
        respond(Json(*id));
      });

  bridge.add_service_command(
      "plugin:event|unlisten",
      [&bridge](const CallContext&, const Json& json, shell::Responder respond) {
        const Args args("unlisten", json);
        auto event = args.require_string("event");
        if (!event) return respond(std::unexpected(event.error()));
        auto id = args.require_uint("eventId");
        if (!id) return respond(std::unexpected(id.error()));
        bridge.events().unlisten(*event, *id);
        respond(Json(nullptr));
      });

  bridge.add_service_command("plugin:event|emit", [&bridge](const CallContext&, const Json& json,
                                                            shell::Responder respond) {
    const Args args("emit", json);
    auto event = args.require_string("event");
    if (!event) return respond(std::unexpected(event.error()));
    auto emitted = bridge.events().emit(*event, args.optional("payload"));
    if (!emitted) return respond(std::unexpected(emitted.error()));
    respond(Json(nullptr));
  });

  bridge.add_service_command("plugin:event|emit_to", [&bridge](const CallContext&, const Json& json,
                                                               shell::Responder respond) {
    const Args args("emit_to", json);
    auto event = args.require_string("event");
    if (!event) return respond(std::unexpected(event.error()));
    auto target = args.require_object("target");
    if (!target) return respond(std::unexpected(target.error()));
    const Json& label = (**target).contains("label") ? (**target)["label"] : Json();
    if (!label.is_string()) {
      return respond(fail("invalid args `target` for command `emit_to`: missing the label"));
    }
    auto emitted = bridge.events().emit(*event, args.optional("payload"), label.get<std::string>());
    if (!emitted) return respond(std::unexpected(emitted.error()));
    respond(Json(nullptr));
  });
}

}  // namespace plumora::bridge
