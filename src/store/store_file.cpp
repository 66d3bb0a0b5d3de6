/*
 * Converts between a store's JSON entries and the text of its file, turning JSON exceptions and
 * unusable contents into error results.
 */
#include "store/store_file.hpp"

#include "core/bounded_read.hpp"
#include "core/json_limits.hpp"
#include "core/text.hpp"

namespace plumora::store {

Result<std::string> serialize_store(const Json& entries) {
  try {
    return entries.dump(2);
  } catch (const Json::exception& error) {
    return fail(concat("Failed to serialize store. ", error.what()));
  }
}

Result<Json> read_store_file(const std::filesystem::path& path) {
  auto bytes = read_file_at_most(path, kMaxDataFileBytes);
  if (!bytes) return std::unexpected(bytes.error());
  auto parsed = parse_json_within_limits(*bytes, kMaxDataFileBytes, "The store file");
  if (!parsed) return std::unexpected(parsed.error());
  // Valid JSON such as [1, 2] parses without error, so the object check has to come after it.
  if (!parsed->is_object()) return fail("The store file does not hold a JSON object.");
  return parsed;
}

}  // namespace plumora::store
