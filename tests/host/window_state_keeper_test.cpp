/*
 * Checks that windows get their saved size, position and modes back when they are created, and
 * that later changes reach the record and the file. A test usually writes a state file, runs the
 * keeper's setup, creates a fake window and then compares the window's call log, the keeper's
 * record or the file with what is expected. Setting a field of a fake window raises no event, so
 * the keeper sees such a change only when it queries the window, while events are handed to the
 * keeper by hand. Setup has to run before a save goes through the context, because it puts the
 * save handler there. The groups of tests cover restoring, following events, saving, and the
 * commands sent over the bridge.
 */
#include "window_state/window_state_keeper.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app_config.hpp"
#include "app/host_service.hpp"
#include "bridge/bridge.hpp"
#include "core/app_scheme.hpp"
#include "fakes/fake_shell.hpp"
#include "fakes/temp_dir.hpp"
#include "window_state/state_file.hpp"

namespace plumora::window_state {
namespace {

namespace fs = std::filesystem;
using shell::Moved;
using shell::PhysicalPosition;
using shell::PhysicalSize;
using shell::Resized;
using testing::FakeWindow;

using testing::TempDir;

using testing::read_file;

// A keeper set up like the application's, over a fake shell and a temporary data folder.
struct Harness {
  // Members are initialized in the order they are declared. The bridge refers to the shell, and
  // the context refers to home, shell, bridge and config, so those have to stay above it.
  TempDir home;
  testing::FakeShell shell;
  app::AppConfig config = app::build_app_config(false);
  bridge::Bridge bridge{shell, bridge::PermissionSet::program_default(), {std::string(kAppOrigin)}};
  // The save handler starts out null and is filled in by the keeper's setup. The data folder may
  // hold an error instead of a path, which one of the save tests uses.
  app::HostContext context{
      .shell = shell,
      .bridge = bridge,
      .config = config,
      .data_dir = home.path / "data",
      .set_menu_event_handler = [](app::MenuEventHandler) {},
      .set_link_handler = [](app::LinkHandler) {},
      .save_window_state = nullptr,
  };
  WindowStateKeeper keeper;

  fs::path file() const { return home.path / "data" / ".window-state.json"; }

  // Goes through the program's own formatter, so the text is in the form the keeper writes. Tests
  // of malformed files pass their text to set_up_with_text instead.
  void set_up(const WindowStateTable& saved) { set_up_with_text(format_state_file(saved)); }
  void set_up_with_text(const std::string& text) {
    // A stream does not create missing folders, so the folder comes first.
    fs::create_directories(file().parent_path());
    // The stream is a temporary that closes at the end of this statement, so the whole text is on
    // disk before setup runs.
    std::ofstream(file(), std::ios::binary) << text;
    keeper.setup(context);
  }

  // A window as the shell makes it: placed by the system, not yet shown.
  FakeWindow& create(const std::string& label, PhysicalPosition placed = {30, 40}) {
    // Tests keep this reference while they add further windows, so the fake shell must not move
    // its windows in memory when it gains one.
    FakeWindow& window = shell.add_window(label);
    // Set before the keeper hears of the window: this is the position that remains when a restore
    // decides not to move it.
    window.position = placed;
    keeper.on_window_created(window);
    return window;
  }

  // Sends a command as the given window, from the origin the bridge was built to accept, and
  // returns its answer. It works only for commands answered before dispatch returns: the callback
  // writes to a local variable, and without an answer by then the result is the error "no answer".
  Result<Json> call(FakeWindow& caller, const std::string& command, Json args) {
    std::optional<Result<Json>> answer;
    bridge.dispatch(caller, {command, std::move(args), std::string(kAppOrigin)},
                    [&answer](Result<Json> result) { answer = std::move(result); });
    return answer.value_or(fail("no answer"));
  }
};

// The current and previous positions differ, as do width and height, so a test can tell which
// member a value came from.
constexpr WindowStateRecord kSaved{.width = 800,
                                   .height = 600,
                                   .x = 100,
                                   .y = 50,
                                   .prev_x = 10,
                                   .prev_y = 20,
                                   .maximized = false,
                                   .visible = true,
                                   .decorated = true,
                                   .fullscreen = false};

// Takes the record by value, so the change is made to a copy and the shared constant stays as it
// is.
WindowStateRecord with(WindowStateRecord record, auto change) {
  change(record);
  return record;
}

using Log = std::vector<std::string>;
// The calls in the order they must come for a visible, unmaximized window. set_fullscreen is in
// the list even when the record says false; a maximized window has "maximize" just before it.
const Log kFullRestore{"set_decorated", "set_outer_position", "set_inner_size", "set_fullscreen",
                       "show",          "set_focus"};

// Compares the exact sequence of calls as well as the result, so a changed order or an extra call
// fails even if the window ends up in the right place.
TEST(WindowStateRestore, AppliesTheSavedStateWhenTheWindowIsCreated) {
  struct Case {
    const char* name;
    WindowStateRecord saved;
    Log log;
    PhysicalPosition position;
    PhysicalSize size;
    bool maximized = false;
  };
  // The expected values fit a corner test in which a monitor owns its left and top edges but not
  // its right and bottom ones. With x -800 and width 800 the right edge is at 0, which counts as
  // on the monitor, and the window moves to 64 - 800 = -736. With y 1080 the top edge is just past
  // the monitor, so the system's placement stays.
  const Case cases[] = {
      {"on the monitor", kSaved, kFullRestore, {100, 50}, {800, 600}},
      {"on no monitor: system placement, saved size",
       with(kSaved, [](auto& r) { r.x = 5000; }),
       {"set_decorated", "set_inner_size", "set_fullscreen", "show", "set_focus"},
       {30, 40},
       {800, 600}},
      {"maximized: moved to where it was before, sized, then maximized",
       with(kSaved,
            [](auto& r) {
              // 0, 0 is the corner of the maximized frame. The window is moved to the previous
              // position, 10, 20, so that it has a normal place to return to when it is
              // unmaximized.
              r.x = 0;
              r.y = 0;
              r.maximized = true;
            }),
       {"set_decorated", "set_outer_position", "set_inner_size", "maximize", "set_fullscreen",
        "show", "set_focus"},
       {10, 20},
       {800, 600},
       true},
      {"on the second monitor only",
       with(kSaved, [](auto& r) { r.x = 2000; }),
       kFullRestore,
       {2000, 50},
       {800, 600}},
      {"left edge in: only the top-right corner on the monitor's left edge; moved in so that "
       "64 pixels of its title bar are on the screen",
       with(kSaved, [](auto& r) { r.x = -800; }),
       kFullRestore,
       {-736, 50},
       {800, 600}},
      {"right edge out: left edge on the monitor's right edge",
       with(kSaved,
            [](auto& r) {
              // x 1920 is just past the first monitor but is the first column of the second. y
              // 1200 is therefore needed to put the window just below the second one as well.
              r.x = 1920;
              r.y = 1200;
            }),
       {"set_decorated", "set_inner_size", "set_fullscreen", "show", "set_focus"},
       {30, 40},
       {800, 600}},
      {"top edge in: only the bottom corners on the monitor's top edge; moved down so that its "
       "title bar is on the screen",
       with(kSaved, [](auto& r) { r.y = -600; }),
       kFullRestore,
       {100, 0},
       {800, 600}},
      {"an absurd size: fitted to the work area",
       with(kSaved,
            [](auto& r) {
              // The height is limited to 1040, the work area, and not to the monitor's full
              // height, which leaves the panel uncovered.
              r.x = 0;
              r.y = 0;
              r.width = 100'000;
              r.height = 100'000;
            }),
       kFullRestore,
       {0, 0},
       {1920, 1040}},
      {"the largest size at the most negative position: on no monitor, fitted to the first",
       with(kSaved,
            [](auto& r) {
              // The right edge is at -2147483648 + 4294967295 = 2147483647, so the width must not
              // be squeezed into a signed 32-bit value on the way. The window spans the screens,
              // yet none of its corners lies on one, and it keeps the system's placement.
              r.x = INT32_MIN;
              r.y = INT32_MIN;
              r.width = UINT32_MAX;
              r.height = UINT32_MAX;
            }),
       {"set_decorated", "set_inner_size", "set_fullscreen", "show", "set_focus"},
       {30, 40},
       {1920, 1040}},
      {"top edge below the work area: moved up so the title bar can be reached",
       with(kSaved, [](auto& r) { r.y = 1050; }),
       kFullRestore,
       {100, 976},
       {800, 600}},
      {"across both monitors, the title bar reachable on the second: kept",
       with(kSaved,
            [](auto& r) {
              // On the first monitor only 20 pixels of the width would show, and y 1000 is below
              // the limit of 1040 - 64 = 976. The second monitor shows the window from x 1920 to
              // 2700 and is 1200 pixels high, so no move is needed.
              r.x = 1900;
              r.y = 1000;
            }),
       kFullRestore,
       {1900, 1000},
       {800, 600}},
      {"no width: the size is left to the creator",
       with(kSaved, [](auto& r) { r.width = 0; }),
       {"set_decorated", "set_outer_position", "set_fullscreen", "show", "set_focus"},
       {100, 50},
       {2048, 1536}},
      {"bottom edge out: top edge on the monitor's bottom edge",
       with(kSaved, [](auto& r) { r.y = 1080; }),
       {"set_decorated", "set_inner_size", "set_fullscreen", "show", "set_focus"},
       {30, 40},
       {800, 600}},
      {"hidden: not shown or focused",
       with(kSaved, [](auto& r) { r.visible = false; }),
       {"set_decorated", "set_outer_position", "set_inner_size", "set_fullscreen"},
       {100, 50},
       {800, 600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each case, so that no record, file or monitor carries over from the one
    // before.
    Harness h;
    // The first monitor has a 40-pixel panel at the bottom; the second lies to the right of it,
    // at a different height.
    h.shell.monitor_list[0].work_area = {{0, 0}, {1920, 1040}};
    h.shell.monitor_list.push_back({{{1920, 0}, {1600, 1200}}, 1.0});
    h.set_up({{"main", c.saved}});
    const FakeWindow& window = h.create("main");
    EXPECT_EQ(window.log, c.log);
    EXPECT_EQ(window.position, c.position);
    EXPECT_EQ(window.size, c.size);
    EXPECT_EQ(window.maximized, c.maximized);
    // Adjustments made for the screen are not written back: a window saved at x -800 is shown at
    // -736, but its record still says -800.
    EXPECT_EQ(h.keeper.record("main"), c.saved);
  }
}

TEST(WindowStateRestore, FrameAndFullScreenFollowTheRecord) {
  Harness h;
  h.set_up({{"main", with(kSaved, [](auto& r) {
               r.decorated = false;
               r.fullscreen = true;
             })}});
  const FakeWindow& window = h.create("main");
  EXPECT_FALSE(window.decorated);
  EXPECT_TRUE(window.fullscreen);
}

// The settings window can neither be maximized nor resized (so neither go full screen).
TEST(WindowStateRestore, AModeTheWindowDoesNotAllowIsNotRestored) {
  Harness h;
  const auto saved = with(kSaved, [](auto& r) {
    r.maximized = true;
    r.fullscreen = true;
  });
  h.set_up({{"config", saved}});
  // Added directly rather than through create, because the window must already be unresizable when
  // the keeper is told about it.
  FakeWindow& window = h.shell.add_window("config");
  window.resizable = false;
  h.keeper.on_window_created(window);
  EXPECT_FALSE(window.maximized);
  EXPECT_FALSE(window.fullscreen);
  // "maximize" is missing from this log, while set_fullscreen is still called and leaves the
  // window out of full screen.
  EXPECT_EQ(window.log, kFullRestore);
  // At its own position, not the pre-maximize one, and with its other members.
  EXPECT_EQ(window.position, (PhysicalPosition{100, 50}));
  EXPECT_EQ(window.size, (PhysicalSize{800, 600}));
  EXPECT_EQ(h.keeper.record("config"), saved);  // the record itself is kept
}

// Like maximized, full screen keeps the last normal geometry, to return to when it ends.
TEST(WindowStateRestore, FullScreenKeepsTheNormalGeometryAcrossARestart) {
  Harness h;
  h.set_up({{"main", kSaved}});
  FakeWindow& window = h.create("main");
  // Set before the events, since the keeper asks the window for its mode when an event arrives.
  window.fullscreen = true;
  h.keeper.on_window_event(window, Moved{{0, 0}});
  h.keeper.on_window_event(window, Resized{{1920, 1080}});
  // Now the window itself reports the full-screen rectangle too. The save queries the window, so
  // it needs its own guard against recording this, apart from the one for events.
  window.position = {0, 0};
  window.size = {1920, 1080};
  ASSERT_TRUE(h.keeper.save_all(WindowStateFlags::all()));
  const auto saved = with(kSaved, [](auto& r) {
    r.fullscreen = true;
    r.visible = true;
  });
  EXPECT_EQ(h.keeper.record("main"), saved);

  // Stands for the next start of the program: a new keeper that knows only the text the first one
  // wrote.
  Harness next;
  next.set_up_with_text(read_file(h.file()));
  const FakeWindow& again = next.create("main");
  EXPECT_EQ(again.log, kFullRestore);
  EXPECT_TRUE(again.fullscreen);
  EXPECT_EQ(again.position, (PhysicalPosition{100, 50}));
  EXPECT_EQ(again.size, (PhysicalSize{800, 600}));
}

// A record equal to the default counts as nothing saved. One bad record discards the whole file:
// in the case without prev_x the record for "config" is complete, yet the keeper has none for it
// afterwards.
TEST(WindowStateRestore, NothingSavedRecordsTheWindowAsItIsAndShowsIt) {
  // No file, a default record, and files that are ignored as a whole.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"no file", std::nullopt},
      {"default record", format_state_file({{"main", {}}})},
      {"not JSON", "{\"main\": "},
      {"a record lacking prev_x",
       R"({"config": {"width": 1, "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": 6,
           "maximized": false, "visible": true, "decorated": true, "fullscreen": false},
           "main": {"width": 1, "height": 2, "x": 3, "y": 4, "prev_y": 6,
           "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})"},
      {"a member of the wrong type",
       R"({"main": {"width": 1, "height": 2, "x": 3, "y": "4", "prev_x": 5, "prev_y": 6,
           "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    Harness h;
    if (text) {
      h.set_up_with_text(*text);
    } else {
      // Runs setup with neither the file nor its folder present, as on a first start.
      h.keeper.setup(h.context);
    }
    const FakeWindow& window = h.create("main", {30, 40});
    EXPECT_EQ(window.log, (Log{"show", "set_focus"}));
    // The size is the one the fake window starts with and the position is where it was placed.
    // Visible is false although the window has been shown, because the record describes it as it
    // was before that.
    EXPECT_EQ(
        h.keeper.record("main"),
        (WindowStateRecord{.width = 2048, .height = 1536, .x = 30, .y = 40, .visible = false}));
    // A window not in the file gets no record from it either.
    EXPECT_EQ(h.keeper.record("config"), std::nullopt);
  }
}

TEST(WindowStateRestore, AFailingWindowStopsTheRestoreAndKeepsItsRecord) {
  Harness h;
  h.set_up({{"main", kSaved}});
  FakeWindow& main = h.shell.add_window("main");
  // Makes the window's calls fail from here on. It has to be set before on_window_created so that
  // the restore meets the failure.
  main.failure = "gone";
  h.keeper.on_window_created(main);
  EXPECT_TRUE(main.log.empty());
  EXPECT_EQ(h.keeper.record("main"), kSaved);

  // Without anything saved, the window still gets a (default) record.
  FakeWindow& config = h.shell.add_window("config");
  config.failure = "gone";
  h.keeper.on_window_created(config);
  // The window could not be queried, so the record keeps its default values.
  EXPECT_EQ(h.keeper.record("config"), WindowStateRecord{});
}

// Each case starts from a restored window, puts it into some mode and then sends events. The mode
// is set first because the keeper looks at the window, and not just at the event, to decide what
// to record.
TEST(WindowStateEvents, FollowMovesAndResizesByTheRules) {
  struct Case {
    const char* name;
    std::function<void(FakeWindow&)> state;
    std::vector<shell::WindowEvent> events;
    WindowStateRecord expected;
  };
  const Case cases[] = {
      {"resized",
       [](FakeWindow&) {},
       {Resized{{900, 700}}},
       with(kSaved,
            [](auto& r) {
              r.width = 900;
              r.height = 700;
            })},
      {"resized while maximized: size kept",
       [](FakeWindow& w) { w.maximized = true; },
       {Resized{{1920, 1080}}},
       kSaved},
      {"resized while maximized without a frame: counts as not maximized",
       [](FakeWindow& w) {
         // Being maximized protects the saved size only while the window has a frame. Without one,
         // the reported 1920 by 1080 is recorded as a normal size.
         w.maximized = true;
         w.decorated = false;
       },
       {Resized{{1920, 1080}}},
       with(kSaved,
            [](auto& r) {
              r.width = 1920;
              r.height = 1080;
            })},
      {"resized while minimized: ignored",
       [](FakeWindow& w) { w.minimized = true; },
       {Resized{{1, 1}}},
       kSaved},
      {"resized with failing queries: counts as not maximized nor minimized",
       [](FakeWindow& w) { w.failure = "gone"; },
       {Resized{{640, 480}}},
       with(kSaved,
            [](auto& r) {
              // The event carries the new size itself, so it can be recorded even though the
              // window no longer answers.
              r.width = 640;
              r.height = 480;
            })},
      {"moved: the old position becomes prev",
       [](FakeWindow&) {},
       {Moved{{300, 200}}},
       with(kSaved,
            [](auto& r) {
              // The recorded position, 100, 50, moves into prev and replaces the 10, 20 that was
              // there.
              r.prev_x = 100;
              r.prev_y = 50;
              r.x = 300;
              r.y = 200;
            })},
      {"moved into the maximized frame: prev keeps where it was",
       [](FakeWindow& w) { w.maximized = true; },
       {Moved{{0, 0}}},
       with(kSaved,
            [](auto& r) {
              // A later restore of a maximized window moves it to prev, so prev must hold the last
              // normal position, 100, 50.
              r.prev_x = 100;
              r.prev_y = 50;
              r.x = 0;
              r.y = 0;
            })},
      {"moved while minimized: ignored",
       [](FakeWindow& w) { w.minimized = true; },
       {Moved{{-32000, -32000}}},
       kSaved},
      {"moved and resized while full screen: ignored",
       [](FakeWindow& w) { w.fullscreen = true; },
       {Moved{{0, 0}}, Resized{{1920, 1080}}},
       kSaved},
      {"reported where it already is: no move", [](FakeWindow&) {}, {Moved{{100, 50}}}, kSaved},
      {"into the maximized frame in two reports: prev keeps where it was",
       [](FakeWindow& w) { w.maximized = true; },
       {Moved{{95, 45}}, Moved{{0, 0}}},
       with(kSaved,
            [](auto& r) {
              // Shifting the position on both reports would leave 95, 45 in prev, a spot on the
              // way into the frame. Only the first report may set prev while the window is
              // maximized.
              r.prev_x = 100;
              r.prev_y = 50;
              r.x = 0;
              r.y = 0;
            })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.set_up({{"main", kSaved}});
    FakeWindow& window = h.create("main");
    c.state(window);
    for (const auto& event : c.events) h.keeper.on_window_event(window, event);
    EXPECT_EQ(h.keeper.record("main"), c.expected);
  }
}

// The first report, 10, 20, differs from the recorded 0, 0. Treated as an ordinary move, it would
// put 0, 0 into prev and lose the place to return to.
TEST(WindowStateEvents, ARestoredMaximizedWindowKeepsItsPreMaximizePosition) {
  // Shown maximized, the window may first be reported at the spot it was moved to, then in the
  // maximized frame, or only in the frame it was saved in.
  const std::vector<std::vector<shell::WindowEvent>> reports = {
      {Moved{{10, 20}}, Moved{{0, 0}}},
      {Moved{{0, 0}}},
  };
  const auto saved = with(kSaved, [](auto& r) {
    r.x = 0;
    r.y = 0;
    r.maximized = true;
  });
  for (const auto& events : reports) {
    Harness h;
    h.set_up({{"main", saved}});
    FakeWindow& window = h.create("main");
    for (const auto& event : events) h.keeper.on_window_event(window, event);
    // The close refreshes the record from the window, whose own position is still 10, 20 after the
    // restore. Since the window is maximized, that must not replace the recorded 0, 0.
    h.keeper.on_window_event(window, shell::CloseRequested{});
    EXPECT_EQ(h.keeper.record("main"), saved);
  }

  // Unmaximized, the window moves like any other.
  Harness h;
  h.set_up({{"main", saved}});
  FakeWindow& window = h.create("main");
  window.maximized = false;
  h.keeper.on_window_event(window, Moved{{10, 20}});
  // The record still says maximized: a move changes only the positions, and the modes are
  // refreshed by a close request or a save.
  EXPECT_EQ(h.keeper.record("main"), with(saved, [](auto& r) {
              r.x = 10;
              r.y = 20;
              r.prev_x = 0;
              r.prev_y = 0;
            }));
}

TEST(WindowStateEvents, MovesAndResizesCausedByTheRestoreAreIgnored) {
  Harness h;
  h.set_up({{"main", kSaved}});
  FakeWindow& window = h.shell.add_window("main");
  // The hook runs inside the window's own setters, so these events reach the keeper while
  // on_window_created is still at work. It must be in place before that call, which is why create
  // is not used.
  window.after_change = [&](const std::string& change) {
    if (change == "set_outer_position") h.keeper.on_window_event(window, Moved{{1, 2}});
    if (change == "show") h.keeper.on_window_event(window, Resized{{3, 4}});
  };
  h.keeper.on_window_created(window);
  EXPECT_EQ(h.keeper.record("main"), kSaved);
  window.after_change = nullptr;
  // The restore is over, so this move counts: the old x of 100 becomes prev_x. Without this check,
  // a keeper that went on ignoring events would pass.
  h.keeper.on_window_event(window, Moved{{5, 6}});
  EXPECT_EQ(h.keeper.record("main")->prev_x, 100);
  EXPECT_EQ(h.keeper.record("main")->x, 5);
}

TEST(WindowStateEvents, CloseRequestedRefreshesTheRecordFromTheWindow) {
  struct Case {
    const char* name;
    std::function<void(FakeWindow&)> state;
    WindowStateRecord expected;
  };
  // Changes the window without any event, so new values in the record can only come from the query
  // made on the close request.
  const auto moved_and_resized = [](FakeWindow& w) {
    w.position = {111, 222};
    w.size = {1000, 900};
  };
  const Case cases[] = {
      {"normal: size, position and states", moved_and_resized,
       with(kSaved,
            [](auto& r) {
              // Unlike a move event, the refresh overwrites the position without shifting it: prev
              // stays at 10, 20.
              r.x = 111;
              r.y = 222;
              r.width = 1000;
              r.height = 900;
              r.visible = true;
            })},
      {"maximized: size and position of the normal window kept",
       [&](FakeWindow& w) {
         moved_and_resized(w);
         w.maximized = true;
       },
       with(kSaved, [](auto& r) { r.maximized = true; })},
      {"minimized: size and position from before, the minimizing not recorded",
       [&](FakeWindow& w) {
         // The record has no member for minimized, so nothing in it changes.
         moved_and_resized(w);
         w.minimized = true;
       },
       kSaved},
      {"zero size: size kept",
       [](FakeWindow& w) {
         // One zero side is enough to reject the whole size: the recorded height stays 600 and
         // does not become 500.
         w.size = {0, 500};
       },
       kSaved},
      {"hidden, undecorated, full screen",
       [](FakeWindow& w) {
         w.visible = false;
         w.decorated = false;
         w.fullscreen = true;
       },
       with(kSaved,
            [](auto& r) {
              r.visible = false;
              r.decorated = false;
              r.fullscreen = true;
            })},
      {"failing window: record kept", [](FakeWindow& w) { w.failure = "gone"; }, kSaved},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.set_up({{"main", kSaved}});
    FakeWindow& window = h.create("main");
    c.state(window);
    h.keeper.on_window_event(window, shell::CloseRequested{});
    EXPECT_EQ(h.keeper.record("main"), c.expected);
  }
}

TEST(WindowStateEvents, AClosingWindowKeepsTheStateItHadWhenItsCloseWasRequested) {
  Harness h;
  h.set_up({{"main", kSaved}});
  FakeWindow& window = h.create("main");
  h.keeper.on_window_event(window, shell::CloseRequested{});
  // Taken down, the window reports where it was last asked to be.
  window.position = {-5, -5};
  h.keeper.on_window_event(window, Moved{{-5, -5}});
  h.keeper.on_window_event(window, Resized{{1, 1}});
  // The save normally refreshes open windows. This one is still in the shell but is closing, so
  // its record is written as it stands, without the -5, -5.
  ASSERT_TRUE(h.context.save_window_state(WindowStateFlags::ALL_BITS));
  EXPECT_EQ(h.keeper.record("main"), kSaved);
  EXPECT_EQ(parse_state_file(read_file(h.file()))->at("main"), kSaved);

  // A new window under the label is followed again.
  h.shell.remove_window("main");
  FakeWindow& again = h.create("main");
  // Being recorded again shows that the closing mark went away with the creation of the new window
  // and does not stick to the label.
  h.keeper.on_window_event(again, Moved{{300, 200}});
  EXPECT_EQ(h.keeper.record("main")->x, 300);
}

TEST(WindowStateSave, WritesEveryRecordRefreshingOnlyOpenWindows) {
  Harness h;
  h.set_up({{"main", kSaved}, {"config", with(kSaved, [](auto& r) { r.width = 430; })}});
  FakeWindow& main = h.create("main");
  // No event is sent, so the new position gets into the file only if saving on exit queries the
  // open window.
  main.position = {7, 8};
  // The settings window closed earlier: its record stays as it was.
  h.create("config");
  // The window goes without a close request, so the keeper has to notice by itself that there is
  // nothing left to refresh under this label.
  h.shell.remove_window("config");

  h.keeper.on_exit();
  const auto written = parse_state_file(read_file(h.file()));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->at("main"), with(kSaved, [](auto& r) {
              r.x = 7;
              r.y = 8;
            }));
  EXPECT_EQ(written->at("config").width, 430u);
}

TEST(WindowStateSave, TheFirstFailureEndsTheSaveAndNothingIsWritten) {
  Harness h;
  h.set_up({{"main", kSaved}});
  const std::string before = read_file(h.file());
  FakeWindow& main = h.create("main");
  // Set after the restore, so it is the refresh at the start of the save that fails. The window's
  // own text comes back as the error.
  main.failure = "The window main is closed.";
  main.position = {1, 1};
  ASSERT_TRUE(h.context.save_window_state);
  const auto saved = h.context.save_window_state(WindowStateFlags::ALL_BITS);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text, "The window main is closed.");
  // The refresh comes before the writing, so a failure leaves the previous file as it was, without
  // a partial update.
  EXPECT_EQ(read_file(h.file()), before);
}

TEST(WindowStateSave, WithoutADataFolderSavingFailsAndRestoringStillWorks) {
  Harness h;
  // Replaced before setup, which gets the error in place of a path. Setup and window creation
  // carry on, and the error appears only when something is saved.
  h.context.data_dir = fail("The home directory could not be determined.");
  h.keeper.setup(h.context);
  EXPECT_EQ(h.create("main").log, (Log{"show", "set_focus"}));
  const auto saved = h.context.save_window_state(WindowStateFlags::ALL_BITS);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text, "The home directory could not be determined.");
}

TEST(WindowStateCommands, ReportRestoreAndSaveOverTheBridge) {
  Harness h;
  h.set_up({{"main", kSaved}});
  FakeWindow& main = h.create("main");
  FakeWindow& config = h.create("config");

  EXPECT_EQ(h.call(config, "plugin:window-state|filename", Json::object()),
            Json(".window-state.json"));

  // Restoring only the size of another window by its label.
  main.log.clear();
  // Both values differ from the record, so the test shows that the size is put back while the
  // position, whose flag is not given, is left alone.
  main.size = {1, 1};
  main.position = {2, 2};
  ASSERT_TRUE(h.call(config, "plugin:window-state|restore_state",
                     {{"label", "main"}, {"flags", WindowStateFlags::SIZE}}));
  EXPECT_EQ(main.log, (Log{"set_inner_size"}));
  EXPECT_EQ(main.size, (PhysicalSize{800, 600}));

  // Saving only positions: the window's size is left out of the record.
  main.position = {70, 80};
  // The flags choose what is refreshed from the windows and not what is written: the file still
  // gets the complete record, with the other members as they were.
  ASSERT_TRUE(h.call(main, "plugin:window-state|save_window_state",
                     {{"flags", WindowStateFlags::POSITION}}));
  const auto written = parse_state_file(read_file(h.file()));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->at("main"), with(kSaved, [](auto& r) {
              r.x = 70;
              r.y = 80;
            }));
}

TEST(WindowStateCommands, RefuseBadFlagsAndArguments) {
  Harness h;
  h.keeper.setup(h.context);
  FakeWindow& main = h.create("main");
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  // The six valid flags fill the bits up to 63, so 64 is the first value refused, and 65 is
  // refused although its lowest bit is valid. A missing or negative value fails earlier, when the
  // arguments are read. The last case has valid flags, so it gets as far as looking up the window.
  const Case cases[] = {
      {"save_window_state", {{"flags", 64}}, "Invalid state flags bits: 64"},
      {"save_window_state", {{"flags", 4294967295u}}, "Invalid state flags bits: 4294967295"},
      {"restore_state", {{"label", "main"}, {"flags", 65}}, "Invalid state flags bits: 65"},
      {"save_window_state", Json::object(),
       "invalid args `flags` for command `save_window_state`: command save_window_state missing "
       "required key flags"},
      {"restore_state",
       {{"label", "main"}, {"flags", -1}},
       "invalid args `flags` for command `restore_state`: invalid type: integer `-1`, expected an "
       "unsigned integer"},
      {"restore_state", {{"label", "nowhere"}, {"flags", 63}}, "Window not found: nowhere"},
  };
  for (const auto& c : cases) {
    const auto answer = h.call(main, std::string("plugin:window-state|") + c.command, c.args);
    ASSERT_FALSE(answer) << c.error;
    EXPECT_EQ(answer.error().text, c.error);
  }
  // This harness called setup directly and wrote no file, so a file here would mean that a refused
  // command had saved something.
  EXPECT_FALSE(fs::exists(h.file()));
  EXPECT_EQ(WindowStateFlags::from_bits(63)->bits(), 63u);
  // The handler in the context takes plain bits and makes the same check as the bridge command,
  // with the same message.
  EXPECT_EQ(h.context.save_window_state(128).error().text, "Invalid state flags bits: 128");
}

}  // namespace
}  // namespace plumora::window_state
