/*
 * Converts the table of window states to and from its JSON text and moves that text to and from
 * disk. Reading is strict: a bad member fails its record, and the error travels up to the table,
 * gaining the window's label on the way. No partly filled table is returned.
 */
#include "window_state/state_file.hpp"

#include <limits>

#include "core/atomic_file.hpp"
#include "core/bounded_read.hpp"
#include "core/json.hpp"
#include "core/json_limits.hpp"
#include "core/text.hpp"

namespace plumora::window_state {

namespace {

// The pointer refers into `record` and is valid only while that object lives unchanged.
const Json* member(const Json& record, std::string_view key) {
  const auto it = record.find(key);
  return it == record.end() ? nullptr : &*it;
}

// Checks the range before converting, because get would silently cut a value that does not fit.
// Unsigned and signed numbers are compared in their own type, so no sign is lost. With a 32-bit
// unsigned Int, 4294967295 passes while 4294967296, -1 and 12.0 are refused. `out` is written only
// on success.
template <class Int>
Result<void> read_integer(const Json& record, std::string_view key, Int& out) {
  const Json* value = member(record, key);
  if (value == nullptr) return fail(concat("missing field `", key, "`"));
  const bool fits =
      value->is_number_unsigned()
          ? value->get<std::uint64_t>() <= std::uint64_t{std::numeric_limits<Int>::max()}
      : value->is_number_integer()
          ? value->get<std::int64_t>() >= std::int64_t{std::numeric_limits<Int>::min()} &&
                value->get<std::int64_t>() <= std::int64_t{std::numeric_limits<Int>::max()}
          : false;
  if (!fits) return fail(concat("invalid type or range for `", key, "`"));
  out = value->get<Int>();
  return {};
}

Result<void> read_bool(const Json& record, std::string_view key, bool& out) {
  const Json* value = member(record, key);
  if (value == nullptr) return fail(concat("missing field `", key, "`"));
  if (!value->is_boolean()) return fail(concat("invalid type for `", key, "`"));
  out = value->get<bool>();
  return {};
}

Result<WindowStateRecord> parse_record(const Json& json) {
  if (!json.is_object()) return fail("a window state is not an object");
  WindowStateRecord record;
  // All ten reads run, in this order, before the loop looks at a result, so the first failure in
  // the list is the one reported.
  for (auto result : {
           read_integer(json, "width", record.width),
           read_integer(json, "height", record.height),
           read_integer(json, "x", record.x),
           read_integer(json, "y", record.y),
           read_integer(json, "prev_x", record.prev_x),
           read_integer(json, "prev_y", record.prev_y),
           read_bool(json, "maximized", record.maximized),
           read_bool(json, "visible", record.visible),
           read_bool(json, "decorated", record.decorated),
           read_bool(json, "fullscreen", record.fullscreen),
       }) {
    if (!result) return std::unexpected(result.error());
  }
  return record;
}

}  // namespace

Result<WindowStateTable> parse_state_file(std::string_view text) {
  auto parsed = parse_json_within_limits(text, kMaxDataFileBytes, "The window-state file");
  if (!parsed) return std::unexpected(parsed.error());
  const Json& json = *parsed;
  if (!json.is_object()) return fail("the window-state file is not an object");
  WindowStateTable table;
  for (const auto& [label, value] : json.items()) {
    auto record = parse_record(value);
    // One bad record rejects the whole table, with a text such as: window `main`: missing field
    // `prev_x`.
    if (!record) return fail(concat("window `", label, "`: ", record.error().text));
    table.emplace(label, *record);
  }
  return table;
}

std::string format_state_file(const WindowStateTable& table) {
  // OrderedJson keeps members in insertion order, whereas Json would sort them by key.
  OrderedJson json = OrderedJson::object();
  for (const auto& [label, record] : table) {
    json[label] = OrderedJson{
        {"width", record.width},
        {"height", record.height},
        {"x", record.x},
        {"y", record.y},
        {"prev_x", record.prev_x},
        {"prev_y", record.prev_y},
        {"maximized", record.maximized},
        {"visible", record.visible},
        {"decorated", record.decorated},
        {"fullscreen", record.fullscreen},
    };
  }
  return json.dump(2);
}

Result<WindowStateTable> read_state_file(const std::filesystem::path& path) {
  auto text = read_file_at_most(path, kMaxDataFileBytes);
  // Only read failures gain the path here; parse errors are returned as they are.
  if (!text) return fail(concat("cannot read ", path.string(), ": ", text.error().text));
  return parse_state_file(*text);
}

Result<void> write_state_file(const std::filesystem::path& path, const WindowStateTable& table) {
  return write_file_atomically(path, format_state_file(table));
}

}  // namespace plumora::window_state
