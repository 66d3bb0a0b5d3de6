/*
 * Turns the loosely typed JSON arguments of a view call into checked C++ values, or into an error
 * that names the command, the key and the problem. The require methods look a key up through find,
 * which reports a missing key, and those that ask for a type test it before converting, so the
 * JSON library is not asked for a mismatched conversion. The pointers and references handed out
 * for present values point into the JSON document, which Args holds by reference, so that document
 * must outlive both.
 */
#include "bridge/args.hpp"

#include <limits>

#include "core/text.hpp"

namespace plumora::bridge {

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return concat("boolean `", value.get<bool>() ? "true" : "false", "`");
    case Json::value_t::string: {
      // Long texts are not echoed back whole.
      constexpr std::size_t kLongest = 64;
      const auto& text = value.get_ref<const std::string&>();
      // The size counts bytes: a text of 64 bytes is still quoted, one of 65 gives "string of 65
      // bytes".
      if (text.size() > kLongest) return concat("string of ", text.size(), " bytes");
      // dump adds the quotes and escapes. The replace handler substitutes malformed UTF-8, where
      // the default handler would throw while the error text is being built.
      return concat("string ", value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    case Json::value_t::number_integer:
      return concat("integer `", value.get<std::int64_t>(), "`");
    case Json::value_t::number_unsigned:
      return concat("integer `", value.get<std::uint64_t>(), "`");
    case Json::value_t::number_float:
      return concat("floating point `", value.dump(), "`");
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::unexpected<Error> Args::invalid(std::string_view key, std::string_view reason) const {
  return fail(concat("invalid args `", key, "` for command `", command_, "`: ", reason));
}

std::unexpected<Error> Args::wrong_type(std::string_view key, const Json& value,
                                        std::string_view expected) const {
  return invalid(key,
                 concat("invalid type: ", describe_json_value(value), ", expected ", expected));
}

Result<const Json*> Args::find(std::string_view key) const {
  // Arguments that are not an object, such as null or an array, end in the same missing key error
  // as an object without the key.
  if (args_.is_object()) {
    if (auto it = args_.find(key); it != args_.end()) return &*it;
  }
  return invalid(key, concat("command ", command_, " missing required key ", key));
}

Result<bool> Args::require_bool(std::string_view key) const {
  auto value = find(key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_boolean()) return wrong_type(key, **value, "a boolean");
  return (*value)->get<bool>();
}

Result<std::string> Args::require_string(std::string_view key) const {
  auto value = find(key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string()) return wrong_type(key, **value, "a string");
  return (*value)->get<std::string>();
}

Result<std::uint64_t> Args::require_uint(std::string_view key) const {
  auto value = find(key);
  if (!value) return std::unexpected(value.error());
  // The JSON type keeps signed and unsigned integers apart, and a value built from a C++ int is
  // signed even when positive. Both forms of 5 pass, while -1 and 5.0 are refused.
  if (!(*value)->is_number_unsigned() &&
      !((*value)->is_number_integer() && (*value)->get<std::int64_t>() >= 0)) {
    return wrong_type(key, **value, "an unsigned integer");
  }
  return (*value)->get<std::uint64_t>();
}

Result<std::uint32_t> Args::require_u32(std::string_view key) const {
  auto value = require_uint(key);
  if (!value) return std::unexpected(value.error());
  // The range test must come before the cast: 4294967295 passes, while 4294967296 would otherwise
  // wrap to 0.
  if (*value > std::numeric_limits<std::uint32_t>::max()) {
    return invalid(key, concat("invalid value: integer `", *value, "`, expected u32"));
  }
  return static_cast<std::uint32_t>(*value);
}

Result<Json> Args::require_any(std::string_view key) const {
  auto value = find(key);
  if (!value) return std::unexpected(value.error());
  // Returns a copy. A key that is present with the value null succeeds here; only an absent key
  // fails.
  return **value;
}

Result<const Json*> Args::require_object(std::string_view key) const {
  auto value = find(key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_object()) return wrong_type(key, **value, "a map");
  return *value;
}

Result<const Json*> Args::require_member(std::string_view key, std::string_view member) const {
  auto object = require_object(key);
  if (!object) return std::unexpected(object.error());
  if (auto it = (*object)->find(member); it != (*object)->end()) return &*it;
  return invalid(key, concat("`", member, "` is missing"));
}

std::unexpected<Error> Args::wrong_member_type(std::string_view key, std::string_view member,
                                               const Json& value, std::string_view expected) const {
  return invalid(key,
                 concat("`", member, "` must be ", expected, ", not ", describe_json_value(value)));
}

const Json& Args::optional(std::string_view key) const {
  // Static, so that the returned reference stays valid after the call. An absent key and an
  // explicit null look the same to the caller.
  static const Json kNull;
  if (args_.is_object()) {
    if (auto it = args_.find(key); it != args_.end()) return *it;
  }
  return kNull;
}

}  // namespace plumora::bridge
