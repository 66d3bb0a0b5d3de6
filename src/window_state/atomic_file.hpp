#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace plumora::window_state {

// Replaces `path` with `content`: written to a temporary file beside it, flushed to disk, then
// renamed over it, so a crash mid-save leaves either the old file or the new one, never a torn
// one. Creates missing parent folders.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace plumora::window_state
