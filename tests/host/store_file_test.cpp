/*
 * Covers the store's file format, its reading rules and its behaviour when a save is cut short.
 * The format tests compare exact bytes, because the same text is what the last test looks for on
 * disk. That test forks a process that alternates between two large records and kills it at
 * varying moments, then checks that the file equals one of the two in full.
 */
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

#include "core/atomic_file.hpp"
#include "fakes/temp_dir.hpp"
#include "store/key_value_store.hpp"

namespace plumora::store {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

using testing::read_file;

TEST(StoreFormat, WritesTheDocumentedBytes) {
  struct Case {
    const char* name;
    Json entries;
    std::string bytes;
  };
  // Two-space indent, keys in ascending order whatever order they were given in, no newline at the
  // end, and non-ASCII text written as it is instead of as escapes.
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
  // The bytes 0xff and 0xfe occur in no valid UTF-8 text, so the entry cannot be written as JSON.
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
    // Clears the previous row's file, which "missing" depends on; removing a file that does not
    // exist is no error.
    fs::remove(file);
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // it is read. An empty string still creates the file, which separates "empty" from "missing".
    if (c.contents) std::ofstream(file, std::ios::binary) << *c.contents;
    auto read = read_store_file(file);
    EXPECT_EQ(read.has_value(), c.ok) << c.name;
    if (read) {
      EXPECT_EQ(*read, Json::parse(*c.contents)) << c.name;
    }
  }
  // The system's own error text is passed through without a prefix.
  EXPECT_EQ(read_store_file(dir.path / "missing.json").error().text, "No such file or directory");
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
  // Puts a whole record in place first, so a child killed before its first save still leaves
  // something valid to compare.
  ASSERT_TRUE(write_file_atomically(path, old_bytes));

  // The fixed seed repeats the same delays on each run; where a kill lands still depends on
  // scheduling.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> delay_us(0, 30'000);
  // Counted instead of asserted in the loop, so that all 25 rounds run.
  int torn = 0;
  for (int round = 0; round < 25; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child saves a store in a loop until it is killed; it never returns to the tests.
      asio::io_context unused;
      // Auto-save is off and the io_context is never run, so the file changes only through the
      // explicit save below.
      KeyValueStore store(1, path, StoreOptions{.auto_save = std::nullopt}, unused.get_executor(),
                          {});
      // Far more rounds than fit into the longest delay of 30 ms, so the kill normally finds the
      // child still saving.
      for (int i = 0; i < 100'000; ++i) {
        const Json& record = i % 2 == 0 ? new_record : old_record;
        // Both keys are set before the save; saving in between would put a mix of the two records
        // on disk, which the parent would count as torn.
        for (auto& [key, value] : record.items()) store.set(key, value);
        (void)store.save();
      }
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    // Waiting reaps the child and makes sure it is gone, so nothing writes to the file while it is
    // read.
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string on_disk = read_file(path);
    // Compares whole contents: a cut-off file or a mix of the records matches neither and counts
    // as torn.
    if (on_disk != old_bytes && on_disk != new_bytes) ++torn;
  }
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace plumora::store
