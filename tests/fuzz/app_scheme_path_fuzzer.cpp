// Any request path on the app scheme: serving never crashes, and a path is served only when,
// percent-decoded once, it is exactly one of the table's paths, with that file's bytes.
#include <brotli/encode.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/frontend_files.hpp"

namespace {

using plumora::assets::FrontendFile;

// One file of the table in both forms: the plain content a served body is compared with, and the
// compressed bytes, left empty until make_entries fills them.
struct Entry {
  std::string path;
  std::string content;
  std::vector<std::uint8_t> compressed;
};

std::vector<Entry> make_entries() {
  // The last path holds a space and a bare percent sign, so a request must escape the sign, as in
  // "/assets/theme%20100%25.css"; sent raw, "%.c" is a malformed escape and decoded refuses it.
  std::vector<Entry> entries{{"/index.html", "<!doctype html><title>main</title>", {}},
                             {"/config.html", "<!doctype html><title>config</title>", {}},
                             {"/assets/index-1a2b.js", "console.log('flock');", {}},
                             {"/assets/theme 100%.css", "body{color:red}", {}}};
  for (auto& entry : entries) {
    // Starts as the worst-case length, which sizes the buffer; the encoder then overwrites it with
    // the length really written, and the buffer is cut to that.
    std::size_t size = BrotliEncoderMaxCompressedSize(entry.content.size());
    entry.compressed.resize(size);
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                               entry.content.size(),
                               reinterpret_cast<const std::uint8_t*>(entry.content.data()), &size,
                               entry.compressed.data())) {
      std::abort();
    }
    entry.compressed.resize(size);
  }
  return entries;
}

const std::vector<Entry>& entries() {
  static const std::vector<Entry> made = make_entries();
  return made;
}

const std::vector<FrontendFile>& table() {
  static const std::vector<FrontendFile> files = [] {
    std::vector<FrontendFile> list;
    for (const auto& entry : entries()) {
      list.push_back({entry.path, entry.compressed, entry.content.size(), "text/plain"});
    }
    return list;
  }();
  return files;
}

// Percent-decoding as RFC 3986 defines it, written apart from the code under test.
std::optional<std::string> decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // An escape needs two more characters: "%4" gives 0 + 2 >= 2 and is refused, while "%41"
    // passes.
    if (i + 2 >= text.size()) return std::nullopt;
    const auto hex = text.substr(i + 1, 2);
    unsigned value = 0;
    for (char c : hex) {
      value *= 16;
      if (c >= '0' && c <= '9') {
        value += static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value += static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value += static_cast<unsigned>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    out.push_back(static_cast<char>(value));
    // Skips the two digits, and the loop's own step moves on from there, so nothing is decoded
    // twice: "%2541" becomes "%41", not "A".
    i += 2;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const auto served = plumora::assets::serve(table(), path);
  if (!served) return 0;
  const auto once = decoded(path);
  for (const auto& entry : entries()) {
    // A malformed path has no decoded form and so matches no entry; if it was served all the same,
    // the loop runs out and the run aborts.
    if (once && *once == entry.path) {
      if (served->body != entry.content) std::abort();
      return 0;
    }
  }
  std::abort();  // served something that is no table path
}
