/*
 * Keeps a store's entries in memory and writes them to one JSON file. After open() has filled
 * them, set, remove, clear and reset report what they change through notify_locked and then call
 * changed_locked, which starts or restarts the auto-save timer. That timer, save() and
 * save_at_exit() all write through write_locked. One mutex guards the entries, the flags and the
 * timer pointer; the methods ending in _locked expect the caller to hold it.
 */
#include "store/key_value_store.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "core/atomic_file.hpp"
#include "core/json_limits.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "store/store_file.hpp"

namespace plumora::store {

KeyValueStore::KeyValueStore(std::uint32_t rid, std::filesystem::path path, StoreOptions options,
                             asio::any_io_executor executor, StoreHooks hooks)
    : rid_(rid),
      path_(std::move(path)),
      options_(std::move(options)),
      executor_(std::move(executor)),
      hooks_(std::move(hooks)) {}

// Cancels the debounce without writing, so changes that must survive need a save before the last
// owner lets go.
KeyValueStore::~KeyValueStore() {
  std::lock_guard lock(mutex_);
  cancel_auto_save_locked();
}

// Defaults that are not a JSON object count as none, because the entries must be an object for the
// key lookups.
Json KeyValueStore::initial_entries() const {
  return options_.defaults.is_object() ? options_.defaults : Json::object();
}

void KeyValueStore::open() {
  std::lock_guard lock(mutex_);
  entries_ = initial_entries();
  if (options_.start_empty) return;
  auto stored = read_store_file(path_);
  if (!stored) {
    // A missing or broken file opens as the defaults; a broken one is kept for now.
    struct stat status {};
    // Only ENOENT means there was no file. lstat does not follow links, so a dangling symbolic
    // link counts as a file that is there but unreadable.
    file_unreadable_ = ::lstat(path_.c_str(), &status) == 0 || errno != ENOENT;
    return;
  }
  // Defaults are dropped only once the file has been read, so a missing file still yields them.
  // With defaults {"a":1,"b":2} and a file {"b":3}, the result is {"a":1,"b":3}, or {"b":3} when
  // defaults are ignored.
  if (options_.ignore_defaults) entries_ = Json::object();
  for (auto& [key, value] : stored->items()) entries_[key] = std::move(value);
}

// The flag tells a stored null (null, true) from a missing key (null, false). The value is a copy,
// so it stays valid after the lock is released.
std::pair<Json, bool> KeyValueStore::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  if (auto it = entries_.find(key); it != entries_.end()) return {*it, true};
  return {Json(nullptr), false};
}

bool KeyValueStore::has(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return entries_.contains(key);
}

std::vector<std::string> KeyValueStore::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> list;
  for (const auto& [key, value] : entries_.items()) list.push_back(key);
  return list;
}

Json KeyValueStore::values() const {
  std::lock_guard lock(mutex_);
  Json list = Json::array();
  for (const auto& [key, value] : entries_.items()) list.push_back(value);
  return list;
}

Json KeyValueStore::entries() const {
  std::lock_guard lock(mutex_);
  Json list = Json::array();
  for (const auto& [key, value] : entries_.items()) list.push_back(Json::array({key, value}));
  return list;
}

std::size_t KeyValueStore::length() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

Result<void> KeyValueStore::set(const std::string& key, Json value) {
  // Looks only at the argument, so it runs before the lock is taken.
  if (json_nests_deeper_than(value, kMaxJsonDepth - 1)) {
    return fail(concat("The value for `", key, "` nests arrays and objects deeper than ",
                       kMaxJsonDepth - 1, " levels."));
  }
  std::lock_guard lock(mutex_);
  const auto previous = entries_.find(key);
  std::optional<Json> replaced;
  // The old value is moved aside, not copied; from here on, a refusal has to put it back.
  if (previous != entries_.end()) replaced = std::move(*previous);
  entries_[key] = value;
  // The size the file would have; never written bigger than a load accepts.
  const auto size = entries_.dump(2, ' ', false, Json::error_handler_t::replace).size();
  // Undoes the change before anyone hears of it: an overwritten key gets its old value back, a new
  // key disappears again. The hook and the auto-save come only after this check.
  if (size > kMaxDataFileBytes) {
    if (replaced) {
      entries_[key] = std::move(*replaced);
    } else {
      entries_.erase(key);
    }
    return fail(concat("The store would grow to ", size, " bytes; a store file holds at most ",
                       kMaxDataFileBytes, "."));
  }
  notify_locked(key, value, true);
  changed_locked();
  return {};
}

bool KeyValueStore::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (entries_.erase(key) == 0) return false;
  notify_locked(key, nullptr, false);
  changed_locked();
  return true;
}

void KeyValueStore::clear() {
  std::lock_guard lock(mutex_);
  // The entries are emptied first and the old ones walked afterwards, so nothing is erased from a
  // map while it is being iterated. Clearing an empty store notifies nobody and schedules no
  // write.
  const Json previous = std::exchange(entries_, Json::object());
  for (const auto& [key, value] : previous.items()) notify_locked(key, nullptr, false);
  if (!previous.empty()) changed_locked();
}

void KeyValueStore::reset() {
  std::lock_guard lock(mutex_);
  // Reports only the differences, removals first. Going from {"a":1,"b":2,"c":5} to defaults
  // {"b":3,"c":5} reports a as gone and b as 3; c is equal and stays silent.
  const Json previous = std::exchange(entries_, initial_entries());
  bool changed = false;
  for (const auto& [key, value] : previous.items()) {
    if (!entries_.contains(key)) {
      notify_locked(key, nullptr, false);
      changed = true;
    }
  }
  for (const auto& [key, value] : entries_.items()) {
    if (auto it = previous.find(key); it == previous.end() || *it != value) {
      notify_locked(key, value, true);
      changed = true;
    }
  }
  if (changed) changed_locked();
}

Result<void> KeyValueStore::reload() {
  auto stored = read_store_file(path_);
  if (!stored) return std::unexpected(stored.error());
  std::lock_guard lock(mutex_);
  // Replaces the entries without calling on_change. Unlike open(), it does not consult
  // start_empty.
  entries_ = options_.ignore_defaults ? Json::object() : initial_entries();
  for (auto& [key, value] : stored->items()) entries_[key] = std::move(value);
  file_unreadable_ = false;
  changed_ = false;
  return {};
}

Result<void> KeyValueStore::save() {
  std::lock_guard lock(mutex_);
  cancel_auto_save_locked();
  return write_locked();
}

Result<void> KeyValueStore::save_at_exit() {
  std::lock_guard lock(mutex_);
  cancel_auto_save_locked();
  // Writing the defaults over a file nobody could read would only destroy it.
  if (file_unreadable_ && !changed_) return {};
  return write_locked();
}

void KeyValueStore::cancel_auto_save() {
  std::lock_guard lock(mutex_);
  cancel_auto_save_locked();
}

bool KeyValueStore::auto_save_pending() const {
  std::lock_guard lock(mutex_);
  return pending_save_ != nullptr;
}

// Runs with the mutex held, and that mutex is not recursive: a hook that calls back into this
// store on the same thread would deadlock.
void KeyValueStore::notify_locked(const std::string& key, const Json& value, bool exists) const {
  if (hooks_.on_change) hooks_.on_change({path_, rid_, key, value, exists});
}

void KeyValueStore::changed_locked() {
  changed_ = true;
  schedule_auto_save_locked();
}

// With a delay of 100 ms, changes at 0, 60 and 90 ms move the expiry to 100, 160 and then 190 ms,
// where the single write happens.
void KeyValueStore::schedule_auto_save_locked() {
  if (!options_.auto_save) return;
  if (!pending_save_) pending_save_ = std::make_shared<Timer>(executor_);
  // Moving the expiry ends a wait already running (it completes as aborted); a fresh one begins.
  pending_save_->expires_after(*options_.auto_save);
  pending_save_->async_wait(
      [weak = weak_from_this(), timer = pending_save_](const std::error_code& error) {
        if (error) return;  // restarted or cancelled
        if (auto store = weak.lock()) store->auto_save_due(timer);
      });
}

void KeyValueStore::cancel_auto_save_locked() {
  if (!pending_save_) return;
  pending_save_->cancel();
  // Cancelling cannot recall a handler that is already queued as successful; dropping the pointer
  // makes auto_save_due ignore it.
  pending_save_.reset();
}

void KeyValueStore::auto_save_due(const std::shared_ptr<Timer>& timer) {
  std::lock_guard lock(mutex_);
  // The wait may have run out just as a save cancelled it or a change restarted it.
  if (pending_save_ != timer) return;
  // Same timer but a later expiry: a change restarted the wait after this handler was queued, and
  // the newer wait will do the write.
  if (timer->expiry() > Timer::clock_type::now()) return;
  // Cleared before the write, so the next change starts a new timer even if this write fails.
  pending_save_.reset();
  (void)write_locked();  // a failed auto-save is logged; the entries stay in memory
}

// The inner lambda turns each failure into an error value, so refusals, exceptions and disk errors
// share the logging and the hook below.
Result<void> KeyValueStore::write_locked() {
  auto written = [&]() -> Result<void> {
    // Runs on worker threads too, where an exception would end the process.
    try {
      auto text = serialize_store(entries_);
      if (!text) return std::unexpected(text.error());
      // Entries read from a file written without indentation can grow past the limit when they
      // are written back; such a file would no longer load, so the old one stays.
      if (text->size() > kMaxDataFileBytes) {
        return fail(concat("The store would be ", text->size(),
                           " bytes; a store file holds at most ", kMaxDataFileBytes, "."));
      }
      return write_file_atomically(path_, *text);
    } catch (const std::exception& error) {
      return fail(error.what());
    }
  }();
  if (written) {
    // The file now holds these entries, so save_at_exit no longer needs to spare it.
    file_unreadable_ = false;
  } else {
    log_line(concat("saving the store ", path_.string(), " failed: ", written.error().text));
  }
  if (hooks_.on_write) hooks_.on_write(path_, written);
  return written;
}

}  // namespace plumora::store
