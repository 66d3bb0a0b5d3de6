#pragma once

#include <cstddef>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace plumora {

// How far any JSON the host takes in may go. Nesting counts arrays and objects: a scalar is 0
// deep, `[]` 1, `{"a": [1]}` 2. The settings record is stored 2 deep, and the largest message a
// view sends is a few hundred bytes, so these leave room for far more than the program needs,
// while a hostile page or a planted file cannot exhaust the stack or the memory.
//
// Bridge messages, event payloads, stored values and the data files are all held to
// kMaxJsonDepth: nothing deeper ever reaches the serializer or a view.
inline constexpr int kMaxJsonDepth = 64;
// The JSON text of one message from a view.
inline constexpr std::size_t kMaxBridgeMessageBytes = std::size_t{1} << 20;  // 1 MiB
// One data file: a store file, or the window-state file. A store refuses a change that would
// make its file larger, so that it never writes a file it could not read back.
inline constexpr std::size_t kMaxDataFileBytes = std::size_t{4} << 20;  // 4 MiB

// Whether the JSON text nests arrays and objects deeper than `max_depth`. Only brackets outside
// strings count, so for valid JSON this is exact; it needs no memory and stops early.
bool json_text_nests_deeper_than(std::string_view text, int max_depth);

// Whether a JSON value nests deeper than `max_depth`. Looks no deeper than `max_depth` + 1, so
// it is safe on any value.
bool json_nests_deeper_than(const Json& value, int max_depth);

// Parses JSON text held to `max_bytes` and kMaxJsonDepth. The error names what was wrong (too
// large, too deep, or where the text stops being JSON) without quoting the text. `what` names
// the text in errors: "The bridge message", "The store file".
Result<Json> parse_json_within_limits(std::string_view text, std::size_t max_bytes,
                                      std::string_view what);

}  // namespace plumora
