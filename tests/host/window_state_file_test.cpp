/*
 * Checks the text form of the window-state table in both directions: a table is formatted and
 * compared byte for byte, and text is parsed and compared with a table or an error. The reader is
 * strict, so one bad record makes it refuse the whole file. Size and depth limits are tested
 * exactly at the limit and one step past it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/atomic_file.hpp"
#include "core/json_limits.hpp"
#include "fakes/temp_dir.hpp"
#include "window_state/state_file.hpp"

namespace plumora::window_state {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

using testing::read_file;

// The numbers all differ, so two swapped members would show. `maximized` and `decorated` are the
// opposite of their defaults, so a member that was skipped would show as well.
constexpr WindowStateRecord kMain{.width = 2048,
                                  .height = 1536,
                                  .x = 120,
                                  .y = -40,
                                  .prev_x = 7,
                                  .prev_y = 9,
                                  .maximized = true,
                                  .visible = true,
                                  .decorated = false,
                                  .fullscreen = false};

TEST(WindowStateFile, WritesTheTenMembersInOrderWithTwoSpacesAndNoFinalNewline) {
  // `main` is listed first but `config` is expected first, since windows are written in
  // alphabetical order. The `config` record sets just its width, so its other lines show the
  // defaults, with `visible` and `decorated` true.
  const WindowStateTable table{{"main", kMain}, {"config", WindowStateRecord{.width = 430}}};
  EXPECT_EQ(format_state_file(table),
            "{\n"
            "  \"config\": {\n"
            "    \"width\": 430,\n"
            "    \"height\": 0,\n"
            "    \"x\": 0,\n"
            "    \"y\": 0,\n"
            "    \"prev_x\": 0,\n"
            "    \"prev_y\": 0,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  },\n"
            "  \"main\": {\n"
            "    \"width\": 2048,\n"
            "    \"height\": 1536,\n"
            "    \"x\": 120,\n"
            "    \"y\": -40,\n"
            "    \"prev_x\": 7,\n"
            "    \"prev_y\": 9,\n"
            "    \"maximized\": true,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": false,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}");
  EXPECT_EQ(format_state_file({}), "{}");
}

TEST(WindowStateFile, ReadsMembersInAnyOrderAndRoundTrips) {
  const auto parsed = parse_state_file(R"({"main": {"fullscreen": false, "decorated": false,
      "visible": true, "maximized": true, "prev_y": 9, "prev_x": 7, "y": -40, "x": 120,
      "height": 1536, "width": 2048}})");
  ASSERT_TRUE(parsed) << parsed.error().text;
  EXPECT_EQ(*parsed, (WindowStateTable{{"main", kMain}}));

  // The ends of the ranges: 4294967295 is the largest unsigned 32-bit width, and the two positions
  // are the smallest and largest signed 32-bit values.
  const WindowStateTable extremes{
      {"edge", {.width = 4294967295u, .x = -2147483648, .y = 2147483647}}};
  EXPECT_EQ(parse_state_file(format_state_file(extremes)), extremes);
}

TEST(WindowStateFile, RefusesTheWholeFileForAnyBadRecord) {
  const std::string good =
      R"("width": 1, "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": 6, "maximized": false,
         "visible": true, "decorated": true, "fullscreen": false)";
  // Puts the record under test after a valid `main`, so a reader that kept the good record and
  // dropped the bad one would fail.
  const auto second = [&](std::string record) {
    return "{\"main\": {" + good + "}, \"config\": " + record + "}";
  };
  const auto replace = [&](std::string_view from, std::string_view to) {
    std::string text = good;
    // Changes the first match in a copy of `good`. `from` must occur there exactly as written,
    // spaces included; otherwise `find` returns `npos` and `replace` throws.
    text.replace(text.find(from), from.size(), to);
    return second("{" + text + "}");
  };
  // The range cases lie one step outside what the round trip accepts: 4294967296 for the width and
  // -2147483649 for `x`. Values of the wrong type are refused, not converted, so 0 is no
  // substitute for false.
  const std::pair<const char*, std::string> cases[] = {
      {"not JSON", "{\"main\": {"},
      {"empty", ""},
      {"not an object", "[]"},
      {"record not an object", second("[1, 2]")},
      {"lacks prev_x", replace("\"prev_x\": 5,", "")},
      {"number as text", replace("\"x\": 3", "\"x\": \"3\"")},
      {"fraction", replace("\"x\": 3", "\"x\": 3.5")},
      {"negative width", replace("\"width\": 1", "\"width\": -1")},
      {"width beyond 32 bits", replace("\"width\": 1", "\"width\": 4294967296")},
      {"x beyond 32 bits", replace("\"x\": 3", "\"x\": -2147483649")},
      {"boolean as number", replace("\"maximized\": false", "\"maximized\": 0")},
      {"null member", replace("\"visible\": true", "\"visible\": null")},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_FALSE(parse_state_file(text)) << name;
  }
}

TEST(WindowStateFile, IsReadWithinTheDataFileLimits) {
  const auto of_depth = [](int depth) {  // {"main": [[…]]}
    // The outer object is the first level, so depth 3 gives two arrays.
    return "{\"main\": " + std::string(static_cast<std::size_t>(depth - 1), '[') +
           std::string(static_cast<std::size_t>(depth - 1), ']') + "}";
  };
  const std::string record = format_state_file({{"main", kMain}});
  const auto of_size = [&](std::size_t size) {  // the record, then spaces
    // Spaces after the object are valid JSON, so the file grows to the wanted size with its
    // contents unchanged. The size must not be smaller than the record, or the unsigned
    // subtraction would wrap around.
    return record + std::string(size - record.size(), ' ');
  };
  const std::string too_deep =
      "The window-state file nests arrays and objects deeper than 64 levels.";
  // At 64 levels the text gets past the depth check and fails on the shape of the record instead.
  // That other message is what proves the limit itself is allowed.
  EXPECT_EQ(parse_state_file(of_depth(kMaxJsonDepth)).error().text,
            "window `main`: a window state is not an object");
  EXPECT_EQ(parse_state_file(of_depth(kMaxJsonDepth + 1)).error().text, too_deep);
  // Extreme nesting must come back as the same ordinary error, not exhaust the stack.
  EXPECT_EQ(parse_state_file(of_depth(1'000'000)).error().text, too_deep);
  EXPECT_TRUE(parse_state_file(of_size(kMaxDataFileBytes)));
  // One space more than the accepted text, 4194305 bytes in all, so size is the sole reason for
  // refusing it.
  EXPECT_EQ(parse_state_file(of_size(kMaxDataFileBytes + 1)).error().text,
            "The window-state file is larger than 4194304 bytes.");
}

TEST(WindowStateFile, MissingFileIsAnError) {
  TempDir dir;
  // The folder exists but is empty. The caller gets an error, not an empty table, and can tell a
  // first run from a file that holds no windows.
  EXPECT_FALSE(read_state_file(dir.path / kStateFileName));
}

}  // namespace
}  // namespace plumora::window_state
