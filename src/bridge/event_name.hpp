#pragma once

#include <string_view>

namespace plumora::bridge {

inline constexpr std::string_view kInvalidEventName =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Event names hold only ASCII letters, digits, '-', '/', ':' and '_' (and at least one of them).
bool is_valid_event_name(std::string_view name);

}  // namespace plumora::bridge
