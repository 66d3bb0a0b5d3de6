#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace plumora::store {

// Resolves a store path given by a view against the application's data folder. Views name
// files inside that folder only: an absolute path, one that climbs out of the folder, one that
// names no file, and the host's own files there (the web engine's storage and cache folders, the
// window-state file) are refused.
Result<std::filesystem::path> resolve_store_path(const std::filesystem::path& data_dir,
                                                 std::string_view path);

}  // namespace plumora::store
