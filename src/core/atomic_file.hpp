#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace plumora {

// Replaces the file at `path` with `contents` so that it always holds either its old or its new
// bytes, even if the process dies or the power fails midway: the bytes go to a temporary file
// in the same folder, which is flushed to disk and renamed over the old file (keeping its
// permissions). Missing folders are created first. Failures answer with the system's error text
// and leave no temporary file behind.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view contents);

}  // namespace plumora
