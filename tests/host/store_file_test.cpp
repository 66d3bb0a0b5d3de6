#include "store/store_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "store/key_value_store.hpp"

namespace plumora::store {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "plumora-store-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string read_all(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(StoreFormat, WritesTheDocumentedBytes) {
  struct Case {
    const char* name;
    Json entries;
    std::string bytes;
  };
  const Case cases[] = {
      {"the default settings record",
       {{"plumora-config", {{"theme", "system"}, {"strategicRoles", true}}}},
       "{\n  \"plumora-config\": {\n    \"strategicRoles\": true,\n    \"theme\": \"system\"\n  "
       "}\n}"},
      {"an empty store", Json::object(), "{}"},
      {"nested members in ascending key order",
       {{"k", {{"b", 1}, {"a", {{"d", 2}, {"c", Json::array({3, "x"})}}}}}},
       "{\n  \"k\": {\n    \"a\": {\n      \"c\": [\n        3,\n        \"x\"\n      ],\n"
       "      \"d\": 2\n    },\n    \"b\": 1\n  }\n}"},
      {"text stays UTF-8", {{"name", "Zoë ✓"}}, "{\n  \"name\": \"Zoë ✓\"\n}"},
  };
  for (const auto& c : cases) {
    auto text = serialize_store(c.entries);
    ASSERT_TRUE(text) << c.name;
    EXPECT_EQ(*text, c.bytes) << c.name;
  }
}

TEST(StoreFormat, SerializationFailureNamesItsCause) {
  auto text = serialize_store({{"broken", std::string("\xff\xfe")}});
  ASSERT_FALSE(text);
  EXPECT_TRUE(text.error().text.starts_with("Failed to serialize store. ")) << text.error().text;
  EXPECT_NE(text.error().text.find("UTF-8"), std::string::npos) << text.error().text;
}

TEST(StoreFile, ReadsOnlyJsonObjects) {
  TempDir dir;
  const auto file = dir.path / "s.json";
  struct Case {
    const char* name;
    std::optional<std::string> contents;  // none: no file
    bool ok;
  };
  const Case cases[] = {
      {"missing", std::nullopt, false}, {"empty", "", false},
      {"not JSON", "{\"a\": ", false},  {"an array", "[1, 2]", false},
      {"a number", "42", false},        {"an object", "{\"a\": {\"b\": [1]}}", true},
  };
  for (const auto& c : cases) {
    fs::remove(file);
    if (c.contents) std::ofstream(file, std::ios::binary) << *c.contents;
    auto read = read_store_file(file);
    EXPECT_EQ(read.has_value(), c.ok) << c.name;
    if (read) {
      EXPECT_EQ(*read, Json::parse(*c.contents)) << c.name;
    }
  }
  EXPECT_EQ(read_store_file(dir.path / "missing.json").error().text, "No such file or directory");
}

TEST(StoreFile, WritesCreateMissingFoldersAndLeaveNoTemporaryFiles) {
  TempDir dir;
  const auto file = dir.path / "a" / "b" / "s.json";
  ASSERT_TRUE(write_file_atomically(file, "{}"));
  ASSERT_TRUE(write_file_atomically(file, "{\n  \"x\": 1\n}"));
  EXPECT_EQ(read_all(file), "{\n  \"x\": 1\n}");
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST(StoreFile, ReplacingKeepsTheFilesPermissions) {
  TempDir dir;
  const auto file = dir.path / "s.json";
  ASSERT_TRUE(write_file_atomically(file, "{}"));
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(write_file_atomically(file, "{\n  \"x\": 1\n}"));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(StoreFile, WriteFailuresAnswerTheSystemsTextAndKeepTheOldFile) {
  TempDir dir;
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
  EXPECT_EQ(read_all(dir.path / "plain-file"), "x");
  EXPECT_TRUE(fs::is_empty(dir.path / "a-folder"));
  // Only the two entries made above: a failed write leaves no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

// A process that saves in a loop, killed at random points, always leaves the old or the new
// record on disk. The records are large so that a kill often lands inside a write.
TEST(StoreFile, SavingProcessKilledMidWriteLeavesAWholeRecord) {
  TempDir dir;
  const auto path = dir.path / "plumora-config.json";
  const Json old_record{{"plumora-config", {{"strategicRoles", true}, {"theme", "system"}}},
                        {"padding", std::string(1 << 20, 'o')}};
  const Json new_record{{"plumora-config", {{"strategicRoles", false}, {"theme", "dark"}}},
                        {"padding", std::string(1 << 20, 'n')}};
  const std::string old_bytes = *serialize_store(old_record);
  const std::string new_bytes = *serialize_store(new_record);
  ASSERT_TRUE(write_file_atomically(path, old_bytes));

  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> delay_us(0, 30'000);
  int torn = 0;
  for (int round = 0; round < 25; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child saves a store in a loop until it is killed; it never returns to the tests.
      asio::io_context unused;
      KeyValueStore store(1, path, StoreOptions{.auto_save = std::nullopt}, unused.get_executor(),
                          {});
      for (int i = 0; i < 100'000; ++i) {
        const Json& record = i % 2 == 0 ? new_record : old_record;
        for (auto& [key, value] : record.items()) store.set(key, value);
        (void)store.save();
      }
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string on_disk = read_all(path);
    if (on_disk != old_bytes && on_disk != new_bytes) ++torn;
  }
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace plumora::store
