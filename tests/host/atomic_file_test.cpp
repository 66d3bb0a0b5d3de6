/*
 * Checks that write_file_atomically either puts the whole new text in place or answers an error
 * and leaves the target as it was. Each test works in a TempDir of its own and judges the call
 * from outside: by the text read back, by the permissions, or by counting the entries of the
 * target's folder. That count is how a temporary file left beside the target would show up.
 */
#include "core/atomic_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fakes/temp_dir.hpp"

namespace plumora {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

TEST(AtomicFile, WritesCreateMissingFoldersAndLeaveNoTemporaryFiles) {
  TempDir dir;
  const auto file = dir.path / "a" / "b" / "s.json";
  ASSERT_TRUE(write_file_atomically(file, "{}"));
  ASSERT_TRUE(write_file_atomically(file, "{\n  \"x\": 1\n}"));
  EXPECT_EQ(read_file(file), "{\n  \"x\": 1\n}");
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST(AtomicFile, ReplacingKeepsTheFilesPermissions) {
  TempDir dir;
  const auto file = dir.path / "s.json";
  ASSERT_TRUE(write_file_atomically(file, "{}"));
  // Owner-only access differs from what a new file gets under the usual umask, so a replacement
  // that did not carry the old mode over would show.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(write_file_atomically(file, "{\n  \"x\": 1\n}"));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(AtomicFile, WriteFailuresAnswerTheSystemsTextAndKeepTheOldFile) {
  TempDir dir;
  // The unnamed stream closes at the end of this statement, so the "x" is in the file before the
  // writes are tried.
  std::ofstream(dir.path / "plain-file") << "x";
  fs::create_directories(dir.path / "a-folder");
  struct Case {
    const char* name;
    fs::path target;
    std::string error;
  };
  const Case cases[] = {
      {"parent folder is a file", dir.path / "plain-file" / "s.json", "Not a directory"},
      {"target is a folder", dir.path / "a-folder", "Is a directory"},
  };
  for (const auto& c : cases) {
    auto written = write_file_atomically(c.target, "{}");
    ASSERT_FALSE(written) << c.name;
    EXPECT_EQ(written.error().text, c.error) << c.name;
  }
  EXPECT_EQ(read_file(dir.path / "plain-file"), "x");
  EXPECT_TRUE(fs::is_empty(dir.path / "a-folder"));
  // Only the two entries made above: a failed write leaves no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

TEST(AtomicFile, ReplacesTheFileAndCreatesMissingFoldersLeavingNothingElse) {
  TempDir dir;
  const auto path = dir.path / "a" / "b" / ".window-state.json";
  ASSERT_TRUE(write_file_atomically(path, "first"));
  ASSERT_TRUE(write_file_atomically(path, "second, longer than the first"));
  EXPECT_EQ(read_file(path), "second, longer than the first");
  // Shorter than the text before it: writing over the old bytes in place would leave the tail of
  // the second text behind the 3.
  ASSERT_TRUE(write_file_atomically(path, "3"));
  EXPECT_EQ(read_file(path), "3");
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

TEST(AtomicFile, AFailedReplaceKeepsWhatWasThereAndCleansUp) {
  TempDir dir;
  // A folder where the file should be: the final rename cannot replace it.
  const auto path = dir.path / ".window-state.json";
  fs::create_directory(path);
  // Gives the folder content that would be lost if the failed write cleared the way for its file.
  fs::create_directory(path / "keep");
  const auto written = write_file_atomically(path, "new");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text, "Is a directory");
  EXPECT_TRUE(fs::is_directory(path / "keep"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace plumora
