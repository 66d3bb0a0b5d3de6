/*
 * Answers a request path with a decompressed file from the table, or with an error. The path is
 * percent-decoded and checked before the lookup, so the table is compared with the decoded form.
 */
#include "assets/frontend_files.hpp"

#include <algorithm>
#include <optional>

#include "assets/brotli.hpp"

namespace plumora::assets {

namespace {

std::optional<int> hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// Percent-decodes once; a malformed escape makes the whole path invalid.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Two digits must follow the sign: in "/a%2" `i` is 2 and the size 4, so the path is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    auto high = hex_value(text[i + 1]);
    auto low = hex_value(text[i + 2]);
    if (!high || !low) return std::nullopt;
    // "%2F" gives 2 * 16 + 15 = 47, a slash.
    out.push_back(static_cast<char>(*high * 16 + *low));
    i += 2;
  }
  return out;
}

bool is_safe(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  // This refuses two dots even inside a name, as in "/a..b.js".
  if (path.find("..") != std::string_view::npos) return false;
  return std::ranges::none_of(path, [](char c) {
    // Where char is signed, bytes from 0x80 up are negative; without the cast they would count as
    // control characters.
    return c == '\\' || c == '\0' || c == '?' || c == '#' || static_cast<unsigned char>(c) < 0x20;
  });
}

}  // namespace

Result<ServedFile> serve(std::span<const FrontendFile> files, std::string_view request_path) {
  const auto not_found = [] { return fail("Not found"); };
  auto decoded = percent_decode(request_path);
  if (!decoded || !is_safe(*decoded)) return not_found();
  // A second decoding must change nothing: "%252e%252e" is refused too.
  if (auto twice = percent_decode(*decoded); !twice || *twice != *decoded) return not_found();

  const auto entry = std::ranges::find(files, std::string_view(*decoded), &FrontendFile::path);
  if (entry == files.end()) return not_found();
  auto body = brotli_decompress(entry->compressed, entry->size);
  if (!body) return std::unexpected(body.error());
  return ServedFile{std::move(*body), entry->content_type};
}

}  // namespace plumora::assets
