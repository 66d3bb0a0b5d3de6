#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace plumora {

namespace detail {

inline void append_part(std::string& out, std::string_view text) {
  out.append(text);
}
inline void append_part(std::string& out, char c) {
  out.push_back(c);
}
template <class Number>
requires(std::integral<Number> && !std::same_as<Number, char> &&
         !std::same_as<Number, bool>) void append_part(std::string& out, Number number) {
  out.append(std::to_string(number));
}

}  // namespace detail

// Joins texts and integers into one string: concat("Command ", name, " not found").
template <class... Parts>
std::string concat(const Parts&... parts) {
  std::string out;
  (detail::append_part(out, parts), ...);
  return out;
}

}  // namespace plumora
