/*
 * Turns a path given as text into a file path below the data folder, or an error. The work is
 * purely lexical, so the file need not exist. Normalisation comes before the folder and name
 * checks, so x/../name is judged as name.
 */
#include "store/store_path.hpp"

#include "core/data_dir.hpp"
#include "core/json.hpp"
#include "core/text.hpp"

namespace plumora::store {

namespace {

// Bytes that are not UTF-8 are replaced, as dump would otherwise throw while the error text is
// built.
std::string quoted(std::string_view path) {
  return Json(std::string(path)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Result<std::filesystem::path> resolve_store_path(const std::filesystem::path& data_dir,
                                                 std::string_view path) {
  if (path.empty()) return fail("The store path is empty.");
  if (path.find('\0') != std::string_view::npos) {
    return fail("The store path must not contain a NUL character.");
  }
  const std::filesystem::path given(path);
  if (given.has_root_path()) {
    return fail(concat("The store path ", quoted(path),
                       " is absolute; stores live in the application's data folder."));
  }
  const std::filesystem::path normal = given.lexically_normal();
  // For a relative path, normalising leaves `..` only at the front: a/../../b becomes ../b and is
  // refused, a/../b becomes b.
  if (!normal.empty() && *normal.begin() == "..") {
    return fail(concat("The store path ", quoted(path), " leaves the application's data folder."));
  }
  // a/.. normalises to `.`, and dir/ has an empty filename.
  if (normal.empty() || normal == "." || !normal.has_filename()) {
    return fail(concat("The store path ", quoted(path), " does not name a file."));
  }
  // The host's own files in the folder are not stores.
  const std::filesystem::path first = *normal.begin();
  if (first == kWebDataFolderName || first == kWebCacheFolderName) {
    return fail(concat("The store path ", quoted(path), " lies in the web engine's storage."));
  }
  if (normal == kWindowStateFileName) {
    return fail(concat("The store path ", quoted(path), " names the window-state file."));
  }
  return data_dir / normal;
}

}  // namespace plumora::store
