/*
 * Compares the frontend files embedded in the program with the built folder they came from, and
 * checks which request paths reach them. The folder is walked on disk and the table is read
 * through serve, so lookup and decompression are tested together. Other tests cover the content
 * type of each entry and the paths that must get no file.
 */
#include "assets/frontend_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "assets/content_type.hpp"

namespace plumora::assets {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FrontendFiles, EveryEntryDecompressesToTheBuiltFile) {
  const fs::path dist = PLUMORA_FRONTEND_DIST;
  std::set<std::string> built;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    // Directories are skipped, and the leading slash gives disk paths the same form as table
    // paths, such as /index.html.
    if (entry.is_regular_file())
      built.insert("/" + fs::relative(entry.path(), dist).generic_string());
  }
  std::set<std::string> table;
  for (const auto& file : embedded_frontend_files()) {
    table.insert(std::string(file.path));
    auto served = serve(embedded_frontend_files(), file.path);
    ASSERT_TRUE(served) << file.path;
    // The leading slash must go: joining dist with an absolute path would discard dist and read
    // from the root of the file system.
    EXPECT_EQ(served->body, read_file(dist / std::string(file.path.substr(1)))) << file.path;
    // Small files can grow when compressed, so a little overhead is allowed: a 10-byte file must
    // take fewer than 26 bytes.
    EXPECT_LT(file.compressed.size(), file.size + 16) << file.path;
  }
  // Set equality catches both a built file missing from the table and a table entry with no file
  // behind it.
  EXPECT_EQ(table, built);
  EXPECT_TRUE(table.contains("/index.html"));
  EXPECT_TRUE(table.contains("/config.html"));
}

TEST(FrontendFiles, ContentTypeFollowsTheFileKind) {
  struct Case {
    const char* path;
    const char* type;
  };
  for (const auto& [path, type] :
       {Case{"/index.html", "text/html"}, Case{"/assets/index-abc.js", "text/javascript"},
        Case{"/assets/styles-x.css", "text/css"},
        Case{"/assets/data.bin", "application/octet-stream"}}) {
    EXPECT_EQ(content_type_for(path), type) << path;
  }
  for (const auto& file : embedded_frontend_files()) {
    EXPECT_EQ(file.content_type, content_type_for(file.path));
  }
}

TEST(FrontendFiles, OnlyExactTablePathsAreServed) {
  const auto files = embedded_frontend_files();
  ASSERT_TRUE(serve(files, "/index.html"));
  ASSERT_TRUE(serve(files, "/%69ndex.html")) << "a plain percent-encoded letter is the same path";
  // Among these, %252e decodes once to the literal text %2e and not to a dot, and the escapes cut
  // short or with non-hex digits must fail rather than be taken literally.
  for (const char* path : {
           "",
           "/",
           "index.html",
           "/missing.html",
           "/../index.html",
           "/assets/../index.html",
           "/%2e%2e/index.html",
           "/%2E%2E/%2E%2E/etc/passwd",
           "/%252e%252e/index.html",
           "/..%2findex.html",
           "/assets/..%5cindex.html",
           "/index.html?x=1",
           "/index.html%3Fx=1",
           "/index.html#top",
           "/index.html%00.js",
           "/index.html%",
           "/index.html%2",
           "/index.html%zz",
           "//index.html",
           "/etc/passwd",
           "\\index.html",
       }) {
    auto served = serve(files, path);
    EXPECT_FALSE(served) << '"' << path << '"';
    // error() may be read only when there is no value.
    if (!served) {
      EXPECT_EQ(served.error().text, "Not found");
    }
  }
}

}  // namespace
}  // namespace plumora::assets
