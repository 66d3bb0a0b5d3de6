#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace plumora::assets {

// One built front-end file, compiled into the program Brotli-compressed.
struct FrontendFile {
  std::string_view path;  // request path with a leading "/", e.g. "/index.html"
  std::span<const std::uint8_t> compressed;
  std::size_t size;  // bytes after decompression
  std::string_view content_type;
};

// The table generated from the front-end build.
std::span<const FrontendFile> embedded_frontend_files();

// A file ready to be served.
struct ServedFile {
  std::string body;
  std::string_view content_type;
};

// Looks a request path up in `files` and decompresses the entry. Only exact table paths are
// served: an empty path, a directory, a query, or a path that needs ".." (in any spelling) to
// mean something is not found.
Result<ServedFile> serve(std::span<const FrontendFile> files, std::string_view request_path);

}  // namespace plumora::assets
