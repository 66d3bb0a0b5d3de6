#pragma once

#include <string>

#include "core/json.hpp"
#include "core/result.hpp"

namespace plumora::testing {

// A command's answer as one value for a table of cases: its reply, or {"error": text}.
inline Json reply_or_error(const Result<Json>& result) {
  return result ? *result : Json{{"error", result.error().text}};
}

// The answer of a command that fails with `text`, as reply_or_error gives it.
inline Json error(const std::string& text) {
  return {{"error", text}};
}

}  // namespace plumora::testing
