#pragma once

#include <asio/thread_pool.hpp>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "app/host_service.hpp"
#include "core/result.hpp"
#include "store/key_value_store.hpp"
#include "store/store_options.hpp"

namespace plumora::store {

inline constexpr std::string_view kStoreChangeEvent = "store://change";

struct StoreServiceOptions {
  std::size_t worker_threads = 2;
  // Told of every write of a store file (tests watch the writes through it).
  std::function<void(const std::filesystem::path&, const Result<void>&)> on_write;
};

// The settings store service: key-value stores backed by JSON files in the application's data
// folder, shared by all windows. A registry maps each resolved file path to one open store, so
// windows that load the same file get the same handle and the same entries. Store operations
// and the delayed saves run on the service's worker threads; at exit every open store is saved.
class StoreService final : public app::HostService {
 public:
  explicit StoreService(StoreServiceOptions options = {});
  ~StoreService() override;
  StoreService(const StoreService&) = delete;
  StoreService& operator=(const StoreService&) = delete;

  std::string_view name() const override { return "store"; }
  // Takes the data folder, sends change notifications through the bridge's events and adds
  // the store operations to the bridge.
  void setup(app::HostContext& context) override;
  // Saves every open store (a file that could not be read is kept while its store is
  // unchanged); failures are logged and dropped.
  void on_exit() override;

  // Opens the store of `path` (relative to the data folder), or answers the handle of the one
  // already open for that file.
  Result<std::uint32_t> load(std::string_view path, const StoreOptions& options = {});
  // The handle of the store already open for `path`, if there is one. Opens nothing.
  Result<std::optional<std::uint32_t>> find(std::string_view path) const;
  // Fails with "The resource id <n> is invalid." for a handle that names no open store.
  Result<std::shared_ptr<KeyValueStore>> store(std::uint32_t rid) const;

  // Where store operations and delayed saves run.
  asio::thread_pool::executor_type executor() { return pool_.get_executor(); }

  // Used by tests that have no host context.
  void set_data_dir(Result<std::filesystem::path> data_dir) { data_dir_ = std::move(data_dir); }
  void set_change_listener(std::function<void(const StoreChange&)> listener) {
    on_change_ = std::move(listener);
  }

 private:
  Result<std::filesystem::path> resolve(std::string_view path) const;

  StoreServiceOptions options_;
  asio::thread_pool pool_;  // first member: the stores' timers are gone before it is
  Result<std::filesystem::path> data_dir_;
  std::function<void(const StoreChange&)> on_change_;

  mutable std::mutex registry_mutex_;
  std::map<std::filesystem::path, std::uint32_t> by_path_;
  std::map<std::uint32_t, std::shared_ptr<KeyValueStore>> by_rid_;
  std::uint32_t next_rid_ = 1;
};

// Adds the store operations ("plugin:store|<op>") to the bridge (store_commands.cpp). Each one
// runs on the service's worker threads and answers from there.
void register_store_commands(bridge::Bridge& bridge, StoreService& service);

}  // namespace plumora::store
