/*
 * Finds a path's content type by its ending, with a generic binary type as the fallback.
 */
#include "assets/content_type.hpp"

#include <array>
#include <utility>

namespace plumora::assets {

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
  }};
  for (const auto& [extension, type] : kTypes) {
    // The match includes the dot and is case-sensitive: "/a.mjs" does not match ".js", and
    // "/A.PNG" gets the fallback.
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

}  // namespace plumora::assets
