#pragma once

#include <chrono>
#include <optional>

#include "core/json.hpp"
#include "core/result.hpp"

namespace plumora::store {

inline constexpr std::chrono::milliseconds kDefaultAutoSaveDelay{100};
// A longer wait is pointless, and an unbounded one would overflow the timer's clock arithmetic.
inline constexpr std::chrono::milliseconds kLongestAutoSaveDelay{24 * 60 * 60 * 1000};

// How a store is opened. The program's views pass no options; these are the defaults.
struct StoreOptions {
  // Entries a new store starts with; the file's members are laid over them.
  Json defaults = Json::object();
  // Unsaved changes are written this long after the last one; none: only on save and at exit.
  std::optional<std::chrono::milliseconds> auto_save = kDefaultAutoSaveDelay;
  // Start with the defaults only, without reading the file.
  bool start_empty = false;
  // The file's members replace the defaults instead of being laid over them.
  bool ignore_defaults = false;
};

// Reads the `options` argument of a load request (absent or null: the defaults). Accepts
// `defaults` (object), `autoSave` (boolean or milliseconds, at most a day), `startEmpty` and
// `ignoreDefaults` (booleans). Named custom serialisers (`serializer`,
// `deserializer`) are not available here.
Result<StoreOptions> parse_store_options(const Json& options);

}  // namespace plumora::store
