/*
 * Keeps the registry of open stores and the thread pool their work runs on. A path is resolved to
 * a file, the file to a numeric handle, and the handle to the store. Paths can be resolved only
 * after setup, or a direct call to set_data_dir, has supplied a data folder. registry_mutex_
 * guards both maps and the handle counter.
 */
#include "store/store_service.hpp"

#include "app/host_service.hpp"
#include "bridge/bridge.hpp"
#include "core/text.hpp"
#include "store/store_path.hpp"

namespace plumora::store {

// Until setup replaces it, the data folder is an error that load and find hand back.
StoreService::StoreService(StoreServiceOptions options)
    : options_(std::move(options)),
      pool_(options_.worker_threads),
      data_dir_(fail("The store service has no data folder.")) {}

StoreService::~StoreService() {
  {
    // The lock is released before the join, since a worker still running load or store may be
    // waiting for it.
    std::lock_guard lock(registry_mutex_);
    for (auto& [rid, store] : by_rid_) store->cancel_auto_save();
  }
  pool_.join();
}

void StoreService::setup(app::HostContext& context) {
  data_dir_ = context.data_dir;
  // Changes happen on worker threads; the bridge's events live on the main thread.
  on_change_ = [&shell = context.shell,
                &events = context.bridge.events()](const StoreChange& change) {
    // The payload copies the change, so the main thread does not read the worker's data.
    Json payload{{"path", change.path.string()},
                 {"resourceId", change.rid},
                 {"key", change.key},
                 {"value", change.value},
                 {"exists", change.exists}};
    shell.post_to_main(
        [&events, payload = std::move(payload)] { (void)events.emit(kStoreChangeEvent, payload); });
  };
  // Registered last, so the data folder and change listener are in place before a command can run.
  register_store_commands(context.bridge, *this);
}

void StoreService::on_exit() {
  std::lock_guard lock(registry_mutex_);
  // A failure is logged by the store; exit goes on.
  for (auto& [rid, store] : by_rid_) (void)store->save_at_exit();
}

Result<std::filesystem::path> StoreService::resolve(std::string_view path) const {
  if (!data_dir_) return std::unexpected(data_dir_.error());
  return resolve_store_path(*data_dir_, path);
}

Result<std::uint32_t> StoreService::load(std::string_view path, const StoreOptions& options) {
  auto resolved = resolve(path);
  if (!resolved) return std::unexpected(resolved.error());
  // Held across open so that two windows loading the same file at once cannot create two stores.
  // Options count only for the load that creates the store.
  std::lock_guard lock(registry_mutex_);
  if (auto it = by_path_.find(*resolved); it != by_path_.end()) return it->second;

  const std::uint32_t rid = next_rid_++;
  auto store = std::make_shared<KeyValueStore>(rid, *resolved, options, pool_.get_executor(),
                                               StoreHooks{
                                                   .on_change =
                                                       [this](const StoreChange& change) {
                                                         if (on_change_) on_change_(change);
                                                       },
                                                   .on_write = options_.on_write,
                                               });
  store->open();
  by_path_.emplace(*resolved, rid);
  by_rid_.emplace(rid, std::move(store));
  return rid;
}

Result<std::optional<std::uint32_t>> StoreService::find(std::string_view path) const {
  auto resolved = resolve(path);
  if (!resolved) return std::unexpected(resolved.error());
  std::lock_guard lock(registry_mutex_);
  if (auto it = by_path_.find(*resolved); it != by_path_.end()) return it->second;
  return std::nullopt;
}

Result<std::shared_ptr<KeyValueStore>> StoreService::store(std::uint32_t rid) const {
  std::lock_guard lock(registry_mutex_);
  // The returned shared_ptr stays usable after the lock is released.
  if (auto it = by_rid_.find(rid); it != by_rid_.end()) return it->second;
  return fail(concat("The resource id ", rid, " is invalid."));
}

}  // namespace plumora::store
