#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace plumora::bridge {

// Reads named arguments of a view call. Failures carry the text
// "invalid args `<key>` for command `<command>`: <reason>".
class Args {
 public:
  Args(std::string_view command, const Json& args) : command_(command), args_(args) {}

  Result<bool> require_bool(std::string_view key) const;
  Result<std::string> require_string(std::string_view key) const;
  Result<std::uint64_t> require_uint(std::string_view key) const;
  Result<std::uint32_t> require_u32(std::string_view key) const;
  Result<Json> require_any(std::string_view key) const;
  Result<const Json*> require_object(std::string_view key) const;
  // The value under `key`, or null when the key is absent.
  const Json& optional(std::string_view key) const;
  // Member `member` of the object under `key`: fails when `key` is missing or no object, or
  // lacks the member.
  Result<const Json*> require_member(std::string_view key, std::string_view member) const;

  // "invalid args `<key>` for command `<command>`: <reason>".
  std::unexpected<Error> invalid(std::string_view key, std::string_view reason) const;
  // "... : `<member>` must be <expected>, not <what it is>".
  std::unexpected<Error> wrong_member_type(std::string_view key, std::string_view member,
                                           const Json& value, std::string_view expected) const;

 private:
  Result<const Json*> find(std::string_view key) const;
  std::unexpected<Error> wrong_type(std::string_view key, const Json& value,
                                    std::string_view expected) const;

  std::string command_;
  const Json& args_;
};

// "null", "boolean `true`", "string \"no\"": how a received value is named in argument errors.
std::string describe_json_value(const Json& value);

}  // namespace plumora::bridge
