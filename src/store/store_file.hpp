#pragma once

#include <filesystem>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"

namespace plumora::store {

// The text of a store file: one JSON object, two-space indentation, one member per line,
// nested members in ascending key order, no newline after the last brace; an empty store is
// "{}". Fails with "Failed to serialize store. " and the cause (e.g. a string that is not UTF-8).
Result<std::string> serialize_store(const Json& entries);

// Reads a store file: its bytes must hold one JSON object within kMaxDataFileBytes and
// kMaxJsonDepth. Fails with the system's text when the file cannot be read, and with a text
// saying what is wrong when it is too large, too deep, not JSON or not an object.
Result<Json> read_store_file(const std::filesystem::path& path);

}  // namespace plumora::store
