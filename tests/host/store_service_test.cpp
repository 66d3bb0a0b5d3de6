/*
 * Runs the store service against real files in a temporary folder and checks what callers read
 * back, what reaches the disk and when. The fixture builds a service whose write callback feeds a
 * log, so a test can count writes and time them as well as read the resulting file. Most tests
 * follow one path: load a file by relative path to get a handle, turn the handle into a shared
 * store, change it, then let an explicit save, the delayed auto-save or the exit save write it.
 * Files are placed on disk before loading, or behind an open store's back, to tell shared memory
 * from file contents.
 */
#include "store/store_service.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <thread>

#include "core/json_limits.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "fakes/temp_dir.hpp"
#include "store/store_path.hpp"

namespace plumora::store {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using testing::TempDir;

using testing::read_file;

// Every write of a store file, with its time and outcome.
class WriteLog {
 public:
  struct Write {
    fs::path path;
    Clock::time_point at;
    // Failed writes are recorded like successful ones, so the sizes compared in the tests count
    // attempts.
    bool ok;
  };

  // The time is taken when the callback runs, after the outcome is known, so it can't be earlier
  // than the write it describes. The lock is needed because an auto-save may report from a worker
  // thread while the test reads the list.
  void record(const fs::path& path, const Result<void>& result) {
    std::lock_guard lock(mutex_);
    writes_.push_back({path, Clock::now(), result.has_value()});
    changed_.notify_all();
  }
  // Returns a copy made under the lock, so a test can go through it while a late write is still
  // being added.
  std::vector<Write> writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  // Waits (generously, for a loaded machine) until `count` writes happened.
  bool wait_for(std::size_t count) {
    // The predicate is checked before sleeping and after each wake-up, so a write that came before
    // the call counts too. The result is false if the ten seconds run out first.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return writes_.size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Write> writes_;
};

class StoreServiceTest : public ::testing::Test {
 protected:
  // Declaration order matters from here on: `data` is built from `dir`, and `make_service` uses
  // `data` and hands out a callback that touches `writes`. Destruction runs in reverse, so the
  // service goes before the log it reports to and before the folder it writes in.
  TempDir dir;
  fs::path data = dir.path / "app.plumora.Plumora";
  WriteLog writes;
  std::unique_ptr<StoreService> service = make_service();

  std::unique_ptr<StoreService> make_service() {
    auto made = std::make_unique<StoreService>(
        StoreServiceOptions{.on_write = [this](const fs::path& path, const Result<void>& result) {
          // The callback holds `this`, so the service must not outlive the fixture.
          writes.record(path, result);
        }});
    made->set_data_dir(data);
    return made;
  }
  // Takes the two steps a caller takes, path to handle and handle to store. A failed load is
  // reported with the error's own text.
  std::shared_ptr<KeyValueStore> open(std::string_view path = "plumora-config.json") {
    auto rid = service->load(path);
    EXPECT_TRUE(rid) << (rid ? "" : rid.error().text);
    return *service->store(*rid);
  }
  void put_file(const std::string& name, const std::string& contents) {
    // The data folder has to be made here, because a service that has not written yet leaves it
    // missing. The temporary stream closes at the end of its statement, so the contents are on
    // disk when the helper returns.
    fs::create_directories(data);
    std::ofstream(data / name, std::ios::binary) << contents;
  }
};

const Json kDefaults{{"strategicRoles", true}, {"theme", "system"}};
// What a save must write for a store holding just `kDefaults` under `plumora-config`: two-space
// indentation and no newline at the end. Tests compare it byte for byte.
constexpr const char* kDefaultFile =
    "{\n  \"plumora-config\": {\n    \"strategicRoles\": true,\n    \"theme\": \"system\"\n  }\n}";

TEST_F(StoreServiceTest, FirstRunLoadsEmptyAndTheFirstWriteCreatesTheFolder) {
  auto store = open();
  // The second half of the pair says whether the key exists, which tells a missing key from one
  // stored as null.
  EXPECT_EQ(store->get("plumora-config"), std::pair(Json(nullptr), false));
  // Loading must leave no trace on disk; the folder appears with the first save.
  EXPECT_FALSE(fs::exists(data));
  store->set("plumora-config", kDefaults);
  ASSERT_TRUE(store->save());
  EXPECT_EQ(read_file(data / "plumora-config.json"), kDefaultFile);
}

TEST_F(StoreServiceTest, UnusableFilesLoadAsEmptyAndStayUntilTheNextWrite) {
  struct Case {
    const char* name;
    std::optional<std::string> contents;  // none: a folder stands where the file should be
  };
  const Case cases[] = {
      {"not JSON", "{\"plumora-config\": {"},
      {"JSON but not an object", "[\"plumora-config\"]"},
      {"empty", ""},
      {"unreadable (a folder)", std::nullopt},
  };
  // Numbers the files, so each case has a path of its own. Reusing one path would return the store
  // that is already open instead of reading the next contents.
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = concat("case", n++, ".json");
    if (c.contents) {
      put_file(name, *c.contents);
    } else {
      fs::create_directories(data / name);
    }
    auto store = open(name);
    EXPECT_EQ(store->length(), 0u) << c.name;
    if (c.contents) {
      // Loading must not repair or empty the bad file, so its bytes are compared with what was put
      // there.
      EXPECT_EQ(read_file(data / name), *c.contents) << c.name;
    }
  }
  // A corrupt file is replaced with valid JSON by the next write.
  auto corrupt = open("case0.json");
  corrupt->set("plumora-config", kDefaults);
  ASSERT_TRUE(corrupt->save());
  EXPECT_EQ(read_file(data / "case0.json"), kDefaultFile);
}

TEST_F(StoreServiceTest, AStoredRecordIsReadAtLoad) {
  put_file("plumora-config.json", "{\"plumora-config\": {\"theme\": \"dark\"}, \"other\": 1}");
  auto store = open();
  EXPECT_EQ(store->get("plumora-config"), std::pair(Json{{"theme", "dark"}}, true));
  // `other` comes first although the file names it second: the keys are expected in alphabetical
  // order.
  EXPECT_EQ(store->keys(), (std::vector<std::string>{"other", "plumora-config"}));
}

TEST_F(StoreServiceTest, OneFileIsOneStoreSharedByEveryCaller) {
  const auto main_rid = service->load("plumora-config.json");
  // The same file in another spelling. Both must give one handle, or two stores would overwrite
  // each other's saves.
  const auto config_rid = service->load("./plumora-config.json");
  ASSERT_TRUE(main_rid && config_rid);
  EXPECT_EQ(*main_rid, *config_rid);
  // The outer dereference unwraps the result and leaves an optional handle. A path that isn't open
  // is a success with an empty optional, not an error.
  EXPECT_EQ(*service->find("plumora-config.json"), std::optional(*main_rid));
  EXPECT_EQ(*service->find("other.json"), std::optional<std::uint32_t>());

  (*service->store(*config_rid))->set("plumora-config", kDefaults);
  // The file changes underneath: the other caller still sees the shared entries, not the disk.
  put_file("plumora-config.json", "{}");
  EXPECT_EQ((*service->store(*main_rid))->get("plumora-config"), std::pair(kDefaults, true));
  EXPECT_NE(*service->load("other.json"), *main_rid);
}

TEST_F(StoreServiceTest, UnknownHandlesAreRefusedWithTheirNumber) {
  EXPECT_EQ(service->store(42).error().text, "The resource id 42 is invalid.");
}

TEST_F(StoreServiceTest, PathsStayInsideTheDataFolder) {
  struct Case {
    const char* path;
    std::optional<fs::path> resolved;  // none: refused
  };
  // Paths are judged after `.` and `..` are resolved: `sub/../webkit-cache/x` becomes
  // `webkit-cache/x` and is refused, while `sub/../s.json` is accepted as `s.json`. Reserved names
  // match a whole first component, so `webkit.json` and `webkitx/s.json` pass, and so does
  // `.window-state.json` inside `sub`. Paths that name no file, such as `.` or `sub/`, are
  // refused.
  const Case cases[] = {
      {"plumora-config.json", data / "plumora-config.json"},
      {"./plumora-config.json", data / "plumora-config.json"},
      {"sub/../s.json", data / "s.json"},
      {"sub/s.json", data / "sub" / "s.json"},
      {"/etc/passwd", std::nullopt},
      {"../escape.json", std::nullopt},
      {"sub/../../escape.json", std::nullopt},
      {"..", std::nullopt},
      {".", std::nullopt},
      {"sub/", std::nullopt},
      {"", std::nullopt},
      // The host's own files: the web engine's storage and cache, the window-state file.
      {"webkit/mediakeys/SecureStop/salt", std::nullopt},
      {"./webkit/x", std::nullopt},
      {"sub/../webkit-cache/x", std::nullopt},
      {".window-state.json", std::nullopt},
      {"sub/../.window-state.json", std::nullopt},
      {"webkit.json", data / "webkit.json"},
      {"webkitx/s.json", data / "webkitx" / "s.json"},
      {"sub/.window-state.json", data / "sub" / ".window-state.json"},
  };
  for (const auto& c : cases) {
    auto resolved = resolve_store_path(data, c.path);
    EXPECT_EQ(resolved.has_value(), c.resolved.has_value()) << c.path;
    // Both sides are tested, so a wrong acceptance or refusal is reported above without
    // dereferencing an empty value here.
    if (resolved && c.resolved) {
      EXPECT_EQ(*resolved, *c.resolved) << c.path;
    }
  }
  EXPECT_EQ(service->load("/tmp/x.json").error().text,
            "The store path \"/tmp/x.json\" is absolute; stores live in the application's data "
            "folder.");
  EXPECT_EQ(service->load("../x.json").error().text,
            "The store path \"../x.json\" leaves the application's data folder.");
  // The explicit length 3 keeps the NUL and the `b` in the view; built from the bare literal, it
  // would end after `a`.
  EXPECT_EQ(resolve_store_path(data, std::string_view("a\0b", 3)).error().text,
            "The store path must not contain a NUL character.");
}

// A file the store cannot take (broken, too large, too deep) opens empty; the exit save leaves it
// as it is unless the store was changed. Files within the limits load.
TEST_F(StoreServiceTest, FilesAreReadWithinTheirLimitsAndUnreadableOnesSurviveTheExit) {
  const auto of_size = [](std::size_t size) {  // {"k":"xx…x"}
    // The frame `{"k":""}` takes 8 bytes and the text fills the rest, so size 100 gives 92
    // letters. The size must be at least 8.
    return "{\"k\":\"" + std::string(size - 8, 'x') + "\"}";
  };
  const auto of_depth = [](int depth) {  // {"k":[[…]]}
    // The outer object is one level, so depth 3 gives `{"k":[[]]}` with two arrays.
    return "{\"k\":" + std::string(static_cast<std::size_t>(depth - 1), '[') +
           std::string(static_cast<std::size_t>(depth - 1), ']') + "}";
  };
  struct Case {
    const char* name;
    std::string contents;
    bool loads;
    bool changed = false;  // the store is changed before the exit
  };
  const Case cases[] = {
      {"size limit - 1", of_size(kMaxDataFileBytes - 1), true},
      {"size limit", of_size(kMaxDataFileBytes), true},
      {"size limit + 1", of_size(kMaxDataFileBytes + 1), false},
      {"20 MiB", of_size(20 << 20), false},
      {"depth limit - 1", of_depth(kMaxJsonDepth - 1), true},
      {"depth limit", of_depth(kMaxJsonDepth), true},
      {"depth limit + 1", of_depth(kMaxJsonDepth + 1), false},
      {"a million deep", of_depth(1'000'000), false},
      {"not JSON", "{\"plumora-config\": {", false},
      {"not JSON, then changed", "{\"plumora-config\": {", false, true},
  };
  std::vector<std::string> names;
  for (const auto& c : cases) {
    const std::string name = concat("case", names.size(), ".json");
    // The position in `names` equals the position in `cases`; the loop after the exit relies on
    // that to pair each file with its case.
    names.push_back(name);
    put_file(name, c.contents);
    auto store = open(name);
    // The key `k` stands in for a successful load, since a file that can't be taken opens with no
    // keys.
    EXPECT_EQ(store->has("k"), c.loads) << c.name;
    if (c.changed) {
      ASSERT_TRUE(store->set("plumora-config", kDefaults)) << c.name;
    }
  }
  service->on_exit();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto& c = cases[i];
    const std::string on_disk = read_file(data / names[i]);
    if (c.changed) {
      // The broken text is gone entirely: once changed, the store replaces the file with its own
      // entries.
      EXPECT_EQ(on_disk, kDefaultFile) << c.name;
    } else if (c.loads) {
      // Compared as parsed values, because a save indents its output while these inputs are
      // compact.
      EXPECT_EQ(Json::parse(on_disk), Json::parse(c.contents)) << c.name;  // rewritten, same
    } else {
      EXPECT_EQ(on_disk, c.contents) << c.name;  // left alone
    }
  }
}

TEST_F(StoreServiceTest, AStoreNeverGrowsPastTheFileItCouldReadBack) {
  auto store = open();
  // {\n  "k": "…"\n} is 13 bytes around the text.
  const auto text_of_file_size = [](std::size_t size) { return std::string(size - 13, 'x'); };
  // Exactly at the limit, with 4194304 - 13 = 4194291 letters, so the value must be accepted.
  ASSERT_TRUE(store->set("k", text_of_file_size(kMaxDataFileBytes)));
  const auto refused = store->set("k", text_of_file_size(kMaxDataFileBytes + 1));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text,
            "The store would grow to 4194305 bytes; a store file holds at most 4194304.");
  // The store is already full, so even a tiny extra entry must be refused.
  EXPECT_FALSE(store->set("other", 1));
  EXPECT_EQ(store->get("k").first, text_of_file_size(kMaxDataFileBytes));  // the entries stay
  EXPECT_FALSE(store->has("other"));
  ASSERT_TRUE(store->save());
  // The saved file has exactly the size allowed for, which shows that the check in `set` counts
  // the indented form that is written.
  EXPECT_EQ(fs::file_size(data / "plumora-config.json"), kMaxDataFileBytes);
  // A value one level too deep for the file is refused.
  Json deep = 0;
  // Makes 64 nested arrays. The file's own object adds a level, so 65 would be needed where 64 are
  // allowed; hence the 63 in the message.
  for (int i = 0; i < kMaxJsonDepth; ++i) deep = Json::array({deep});
  EXPECT_EQ(store->set("deep", deep).error().text,
            "The value for `deep` nests arrays and objects deeper than 63 levels.");
}

TEST_F(StoreServiceTest, WithoutADataFolderLoadFailsWithItsReason) {
  // Replaces the folder set by the fixture with a failure, which the service keeps and returns
  // from a later load.
  service->set_data_dir(fail("The home directory could not be determined."));
  EXPECT_EQ(service->load("plumora-config.json").error().text,
            "The home directory could not be determined.");
}

TEST_F(StoreServiceTest, SaveWritesOnceAndCancelsThePendingAutoSave) {
  auto store = open();
  store->set("plumora-config", kDefaults);
  EXPECT_TRUE(store->auto_save_pending());
  ASSERT_TRUE(store->save());
  EXPECT_FALSE(store->auto_save_pending());
  EXPECT_EQ(writes.writes().size(), 1u);
  // If the auto-save were still pending, it would fire during this sleep and add a second write.
  std::this_thread::sleep_for(400ms);  // well past the debounce
  EXPECT_EQ(writes.writes().size(), 1u);
  EXPECT_EQ(read_file(data / "plumora-config.json"), kDefaultFile);
}

TEST_F(StoreServiceTest, ABurstOfChangesIsWrittenOnceAfterTheLast) {
  auto store = open();
  // The service's workers are held while the burst is made: however long the machine takes
  // between the two changes, the first change's wait cannot write before the second restarts it.
  const auto workers = static_cast<std::ptrdiff_t>(StoreServiceOptions{}.worker_threads);
  std::latch held(workers);
  std::latch release(1);
  for (std::ptrdiff_t worker = 0; worker < workers; ++worker) {
    asio::post(service->executor(), [&] {
      // Each task stays blocked on `release`, so a worker can't take two of them. When `held`
      // reaches zero, every worker is occupied.
      held.count_down();
      release.wait();
    });
  }
  held.wait();
  store->set("plumora-config", {{"strategicRoles", false}, {"theme", "system"}});
  std::this_thread::sleep_for(50ms);
  // Taken just before the last change, so the measured gap can't come out shorter than the real
  // delay. A write timed from the first change could come about 50 ms too early and fail the check
  // below.
  const auto before_last = Clock::now();
  store->set("plumora-config", kDefaults);
  release.count_down();

  ASSERT_TRUE(writes.wait_for(1));
  std::this_thread::sleep_for(400ms);
  const auto log = writes.writes();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_GE(log[0].at - before_last, kDefaultAutoSaveDelay);
  std::printf(
      "auto-save written %lld ms after the last change\n",
      static_cast<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(log[0].at - before_last).count()));
  EXPECT_EQ(read_file(data / "plumora-config.json"), kDefaultFile);
  EXPECT_FALSE(store->auto_save_pending());
}

TEST_F(StoreServiceTest, ExitSavesPendingChanges) {
  auto store = open();
  auto other = open("other.json");
  store->set("plumora-config", kDefaults);
  service->on_exit();
  EXPECT_EQ(read_file(data / "plumora-config.json"), kDefaultFile);
  // A store that was opened without a file and never changed is written at exit too, as an empty
  // object.
  EXPECT_EQ(read_file(data / "other.json"), "{}");
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(writes.writes().size(), 2u);  // the cancelled debounce wrote nothing more
}

TEST_F(StoreServiceTest, AFailedSaveAnswersTheSystemsTextKeepsTheValueAndLogsTheReason) {
  std::vector<std::string> lines;
  set_log_sink([&lines](std::string_view line) { lines.emplace_back(line); });
  // The load still succeeds with an empty store, so the failure shows up at the save.
  fs::create_directories(data / "plumora-config.json");  // a folder where the file belongs
  auto store = open();
  store->set("plumora-config", kDefaults);
  auto saved = store->save();
  // The sink is removed before the assertions: a failed `ASSERT_FALSE` leaves the test at once,
  // and `lines`, which the sink refers to, ends with it.
  set_log_sink({});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text, "Is a directory");
  // A failed save must not cost the caller the value, which stays in memory for another try.
  EXPECT_EQ(store->get("plumora-config"), std::pair(kDefaults, true));
  EXPECT_EQ(lines, std::vector<std::string>{concat("saving the store ",
                                                   (data / "plumora-config.json").string(),
                                                   " failed: Is a directory")});
}

TEST_F(StoreServiceTest, EveryChangeIsAnnounced) {
  std::vector<StoreChange> changes;
  service->set_change_listener([&](const StoreChange& change) { changes.push_back(change); });
  // The default is present from the load on, without a file, and that is not announced: the
  // expected list starts with the first `set`.
  auto rid = *service->load("s.json", StoreOptions{.defaults = {{"d", 1}}});
  auto store = *service->store(rid);
  EXPECT_EQ(store->get("d"), std::pair(Json(1), true));

  store->set("a", "x");
  EXPECT_TRUE(store->remove("a"));
  EXPECT_FALSE(store->remove("a"));  // nothing to remove, nothing announced
  store->set("d", 2);
  // By now `a` is gone and `d` is 2, so going back to the defaults changes `d` alone and gives one
  // announcement.
  store->reset();
  store->clear();

  // Flattened into tuples, so a single comparison checks the number, order and contents of the
  // announcements.
  std::vector<std::tuple<std::string, Json, bool>> seen;
  for (const auto& change : changes) {
    EXPECT_EQ(change.rid, rid);
    EXPECT_EQ(change.path, data / "s.json");
    seen.emplace_back(change.key, change.value, change.exists);
  }
  EXPECT_EQ(seen, (std::vector<std::tuple<std::string, Json, bool>>{
                      {"a", "x", true},
                      {"a", nullptr, false},
                      {"d", 2, true},
                      {"d", 1, true},         // reset
                      {"d", nullptr, false},  // clear
                  }));
}

TEST_F(StoreServiceTest, ReloadReadsTheFileAgainOrKeepsTheEntries) {
  auto store = open();
  store->set("plumora-config", kDefaults);
  // Without this, the pending auto-save could create the file before the failed reload is checked,
  // or overwrite the one put there afterwards.
  store->cancel_auto_save();
  EXPECT_FALSE(store->reload());  // no file yet
  EXPECT_TRUE(store->has("plumora-config"));
  put_file("plumora-config.json", "{\"x\": 1}");
  ASSERT_TRUE(store->reload());
  // Entries come as pairs of key and value. The earlier `plumora-config` is absent, so a reload
  // replaces the entries instead of merging them.
  EXPECT_EQ(store->entries(), Json::parse("[[\"x\", 1]]"));
}

}  // namespace
}  // namespace plumora::store
