#pragma once

#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace plumora::bridge {

// A view's call as it arrives: {"cmd": <name>, "args": <object, may be absent or null>}.
struct ParsedCall {
  std::string command;
  Json args;  // an object
};

// Reads the JSON text of one message from a view, held to kMaxBridgeMessageBytes and
// kMaxJsonDepth. Each kind of fault has its own text: too large, too deep, not JSON, no command
// name, arguments that are not an object.
Result<ParsedCall> parse_view_message(std::string_view text);

// A call from a view: a command name, its named JSON arguments, and the origin of the calling
// page, which the bridge checks.
struct ViewCall {
  std::string command;
  Json args;
  std::string origin;
};

}  // namespace plumora::bridge
