/*
 * Connects the event operations that views call to the bridge's event bus. Each handler reads its
 * arguments through Args, answers with the first error it meets and returns, and otherwise calls
 * the bus and answers with the result. Every path answers before the handler returns, so the
 * references to the arguments and the call context are not kept beyond the call.
 */
#include "bridge/event_commands.hpp"

#include "bridge/args.hpp"
#include "bridge/bridge.hpp"
#include "core/text.hpp"

namespace plumora::bridge {

namespace {

// Listeners of this program always use the target "any": they hear every emit. The target is
// an object whose `kind` names it.
Result<void> check_listen_target(const Args& args) {
  const Json& target = args.optional("target");
  // A target that is absent or null counts as no restriction and passes.
  if (target.is_null()) return {};
  // A target that is not an object, for example the string "Any", fails inside require_member, so
  // it needs no test of its own.
  auto kind = args.require_member("target", "kind");
  if (!kind) return std::unexpected(kind.error());
  if (!(*kind)->is_string()) return args.wrong_member_type("target", "kind", **kind, "a string");
  // The comparison is exact, including the capital: {"kind":"Any"} passes, {"kind":"any"} is
  // refused.
  if (**kind != "Any") {
    return args.invalid("target", "only the target kind \"Any\" is supported");
  }
  return {};
}

// The window an emit_to names: an object with a string `label`.
Result<std::string> emit_target_label(const Args& args) {
  // Only the label is read; a kind sent along with it is not looked at.
  auto label = args.require_member("target", "label");
  if (!label) return std::unexpected(label.error());
  if (!(*label)->is_string()) {
    return args.wrong_member_type("target", "label", **label, "a string");
  }
  return (*label)->get<std::string>();
}

}  // namespace

// The handlers capture the bridge by reference and are stored in that same bridge, whose
// constructor makes this call. The event bus is therefore reached when a handler runs, not during
// registration.
void register_event_commands(Bridge& bridge) {
  bridge.add_service_command(
      "plugin:event|listen",
      [&bridge](const CallContext& context, const Json& json, shell::Responder respond) {
        const Args args("listen", json);
        auto event = args.require_string("event");
        if (!event) return respond(std::unexpected(event.error()));
        auto handler = args.require_uint("handler");
        if (!handler) return respond(std::unexpected(handler.error()));
        if (auto target = check_listen_target(args); !target) {
          return respond(std::unexpected(target.error()));
        }
        // The label comes from the calling window rather than from the arguments, so a view can
        // subscribe only in its own name.
        auto id = bridge.events().listen_view(context.window.label(), *event, *handler);
        if (!id) return respond(std::unexpected(id.error()));
        // This id is what the view must send back as eventId to unlisten.
        respond(Json(*id));
      });

  bridge.add_service_command(
      "plugin:event|unlisten",
      [&bridge](const CallContext& context, const Json& json, shell::Responder respond) {
        const Args args("unlisten", json);
        auto event = args.require_string("event");
        if (!event) return respond(std::unexpected(event.error()));
        auto id = args.require_uint("eventId");
        if (!id) return respond(std::unexpected(id.error()));
        // A view removes its own listeners only; another view's id changes nothing.
        bridge.events().unlisten_view(context.window.label(), *event, *id);
        // Answers null also when no listener matched, so unlistening twice is not an error.
        respond(Json(nullptr));
      });

  bridge.add_service_command("plugin:event|emit", [&bridge](const CallContext&, const Json& json,
                                                            shell::Responder respond) {
    const Args args("emit", json);
    auto event = args.require_string("event");
    if (!event) return respond(std::unexpected(event.error()));
    // A missing payload is delivered as null. No target is passed, so host listeners hear the
    // event as well.
    auto emitted = bridge.events().emit(*event, args.optional("payload"));
    if (!emitted) return respond(std::unexpected(emitted.error()));
    respond(Json(nullptr));
  });

  bridge.add_service_command("plugin:event|emit_to", [&bridge](const CallContext&, const Json& json,
                                                               shell::Responder respond) {
    const Args args("emit_to", json);
    auto event = args.require_string("event");
    if (!event) return respond(std::unexpected(event.error()));
    auto label = emit_target_label(args);
    if (!label) return respond(std::unexpected(label.error()));
    // Success does not mean that someone heard the event: a label with no window or no listener
    // also ends in a null answer.
    auto emitted = bridge.events().emit(*event, args.optional("payload"), *label);
    if (!emitted) return respond(std::unexpected(emitted.error()));
    respond(Json(nullptr));
  });
}

}  // namespace plumora::bridge
