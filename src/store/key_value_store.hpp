#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/steady_timer.hpp>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "store/store_options.hpp"

namespace plumora::store {

// One change of an entry, as the "store://change" notification carries it.
struct StoreChange {
  std::filesystem::path path;
  std::uint32_t rid = 0;
  std::string key;
  Json value;  // null when the key no longer exists
  bool exists = false;
};

struct StoreHooks {
  // Told of every change while the store's lock is held, so changes arrive in their order.
  std::function<void(const StoreChange&)> on_change;
  // Told of every write of the file and its outcome (tests watch the writes through it).
  std::function<void(const std::filesystem::path&, const Result<void>&)> on_write;
};

// One open store: entries in memory, backed by a JSON file. Every access to the entries and
// every write of the file happens under the store's lock. Unsaved changes are written by a
// debounce on the runtime's worker threads: each change restarts the wait, so a burst of
// changes gives one write, one delay after the last of them.
class KeyValueStore : public std::enable_shared_from_this<KeyValueStore> {
 public:
  KeyValueStore(std::uint32_t rid, std::filesystem::path path, StoreOptions options,
                asio::any_io_executor executor, StoreHooks hooks);
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  std::uint32_t rid() const { return rid_; }
  const std::filesystem::path& path() const { return path_; }

  // Fills the entries from the defaults and the file. A missing, unreadable or malformed file
  // (or one beyond kMaxDataFileBytes or kMaxJsonDepth) leaves just the defaults: opening a store
  // never fails.
  void open();

  // The value and whether the key exists (null and false when it does not).
  std::pair<Json, bool> get(const std::string& key) const;
  bool has(const std::string& key) const;
  std::vector<std::string> keys() const;
  Json values() const;
  Json entries() const;  // [[key, value], ...]
  std::size_t length() const;

  // Refuses a value nested deeper than kMaxJsonDepth - 1 (the file holds it one level down) and
  // a change that would make the file larger than kMaxDataFileBytes; the entries stay as they
  // were.
  Result<void> set(const std::string& key, Json value);
  // Answers whether the key existed.
  bool remove(const std::string& key);
  void clear();
  // Back to the default entries.
  void reset();
  // Reads the file again; on failure the entries stay as they were.
  Result<void> reload();

  // Cancels a pending auto-save and writes the file now.
  Result<void> save();
  // The save at application exit: like save(), except that a file that was there but could not
  // be read at load is left as it is while the store holds no change since then.
  Result<void> save_at_exit();
  // Drops a pending auto-save without writing.
  void cancel_auto_save();
  bool auto_save_pending() const;

 private:
  using Timer = asio::steady_timer;

  Json initial_entries() const;
  void notify_locked(const std::string& key, const Json& value, bool exists) const;
  void changed_locked();
  void schedule_auto_save_locked();
  void cancel_auto_save_locked();
  void auto_save_due(const std::shared_ptr<Timer>& timer);
  Result<void> write_locked();

  const std::uint32_t rid_;
  const std::filesystem::path path_;
  const StoreOptions options_;
  asio::any_io_executor executor_;
  StoreHooks hooks_;

  mutable std::mutex mutex_;
  Json entries_ = Json::object();
  // The file existed at load but could not be read or parsed; cleared once it is rewritten.
  bool file_unreadable_ = false;
  // An entry was changed since the load (or the last reload).
  bool changed_ = false;
  std::shared_ptr<Timer> pending_save_;  // the running debounce, if any
};

}  // namespace plumora::store
