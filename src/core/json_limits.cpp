#include "core/json_limits.hpp"

#include "core/text.hpp"

namespace plumora {

bool json_text_nests_deeper_than(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > max_depth) return true;
        break;
      case ']':
      case '}':
        // Unbalanced closers make the text invalid; the parser reports that.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

bool json_nests_deeper_than(const Json& value, int max_depth) {
  if (!value.is_structured()) return false;
  if (max_depth <= 0) return true;
  for (const auto& child : value) {
    if (json_nests_deeper_than(child, max_depth - 1)) return true;
  }
  return false;
}

Result<Json> parse_json_within_limits(std::string_view text, std::size_t max_bytes,
                                      std::string_view what) {
  if (text.size() > max_bytes) {
    return fail(concat(what, " is larger than ", max_bytes, " bytes."));
  }
  // The parser itself keeps no call stack, but copying, comparing and writing a value do.
  if (json_text_nests_deeper_than(text, kMaxJsonDepth)) {
    return fail(concat(what, " nests arrays and objects deeper than ", kMaxJsonDepth, " levels."));
  }
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& error) {
    return fail(concat(what, " is not valid JSON (at byte ", error.byte, ")."));
  } catch (const Json::exception&) {
    // A number too large for a double: "1e999".
    return fail(concat(what, " is not valid JSON (a number is out of range)."));
  }
}

}  // namespace plumora
