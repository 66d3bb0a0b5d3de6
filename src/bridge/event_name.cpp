/*
 * Tests each byte of an event name against fixed ASCII ranges, independent of the locale.
 */
#include "bridge/event_name.hpp"

#include <algorithm>

namespace plumora::bridge {

bool is_valid_event_name(std::string_view name) {
  const auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  };
  // all_of is true for empty input, hence the separate test.
  return !name.empty() && std::ranges::all_of(name, allowed);
}

}  // namespace plumora::bridge
