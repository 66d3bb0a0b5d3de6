/*
 * Turns the text of one message into a command name and an argument object, stopping at the first
 * check that fails: limits, outer object, name, arguments.
 */
#include "bridge/view_message.hpp"

#include "core/json_limits.hpp"

namespace plumora::bridge {

Result<ParsedCall> parse_view_message(std::string_view text) {
  auto message = parse_json_within_limits(text, kMaxBridgeMessageBytes, "The bridge message");
  if (!message) return std::unexpected(message.error());
  if (!message->is_object()) return fail("A bridge message must be an object.");
  const auto command = message->find("cmd");
  if (command == message->end() || !command->is_string()) {
    return fail("A bridge message needs a command name.");
  }
  ParsedCall call{.command = command->get<std::string>(), .args = Json::object()};
  // Absent and null `args` both keep the empty object set above, so the result holds an object
  // either way.
  if (const auto args = message->find("args"); args != message->end() && !args->is_null()) {
    if (!args->is_object()) {
      return fail("The arguments of a bridge message must be an object.");
    }
    call.args = std::move(*args);
  }
  return call;
}

}  // namespace plumora::bridge
