/*
 * Connects the bridge's store commands to the store service. Each command goes through one of two
 * local helpers: one hands it the service, the other first turns the `rid` argument into an open
 * store. Both end in the same handler, which copies the call's arguments, posts the work to the
 * service's executor and answers from the worker thread with a value or an error. The registered
 * handlers hold a reference to the service, so it must outlive every call the bridge can still
 * make.
 */
#include <asio/post.hpp>

#include "bridge/args.hpp"
#include "bridge/bridge.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "store/store_service.hpp"  // declares register_store_commands

namespace plumora::store {

namespace {

using bridge::Args;

// An operation on one open store, named by the argument `rid`.
using StoreOperation = std::function<Result<Json>(KeyValueStore& store, const Args& args)>;

// A store operation runs on a worker thread, where an exception would end the process: it
// becomes the call's error reply and a log line instead.
template <class Operation>
Result<Json> run_guarded(std::string_view op, Operation&& operation) {
  // Only exceptions are converted here; an error the operation returns as a Result passes through
  // unchanged and is not logged.
  try {
    return operation();
  } catch (const std::exception& error) {
    log_line(concat("store operation ", op, " failed: ", error.what()));
    return fail(concat("The store operation ", op, " failed: ", error.what()));
  } catch (...) {
    // Something not derived from std::exception was thrown, so there is no text to add.
    log_line(concat("store operation ", op, " failed"));
    return fail(concat("The store operation ", op, " failed."));
  }
}

// A success without a value still needs a reply, so it is sent as JSON null.
Result<Json> to_reply(Result<void> result) {
  if (!result) return std::unexpected(result.error());
  return Json(nullptr);
}

}  // namespace

void register_store_commands(bridge::Bridge& bridge, StoreService& service) {
  // Runs `operation` on a worker thread with the arguments it was called with.
  const auto add = [&bridge, &service](
                       std::string_view op,
                       std::function<Result<Json>(StoreService&, const Args&)> operation) {
    // `op` is copied into a std::string because the handler outlives this call's string view; the
    // operation is moved in for the same reason.
    bridge.add_service_command(
        concat("plugin:store|", op),
        [&service, op = std::string(op), operation = std::move(operation)](
            const bridge::CallContext&, const Json& json, shell::Responder respond) {
          // The task may run after this handler has returned, so `json` is captured by copy and
          // `respond` is moved in rather than referenced.
          asio::post(service.executor(),
                     [&service, op, operation, json, respond = std::move(respond)] {
                       // Args is built inside the guarded lambda, so an exception thrown while
                       // reading arguments becomes an error reply too.
                       respond(run_guarded(op, [&] { return operation(service, Args(op, json)); }));
                     });
        });
  };
  const auto add_on_store = [&add](std::string_view op, StoreOperation operation) {
    add(op,
        [operation = std::move(operation)](StoreService& stores, const Args& args) -> Result<Json> {
          auto rid = args.require_u32("rid");
          if (!rid) return std::unexpected(rid.error());
          // The shared_ptr in `store` keeps the store alive until the operation returns.
          auto store = stores.store(*rid);
          if (!store) return std::unexpected(store.error());
          return operation(**store, args);
        });
  };

  add("load", [](StoreService& stores, const Args& args) -> Result<Json> {
    auto path = args.require_string("path");
    if (!path) return std::unexpected(path.error());
    auto options = parse_store_options(args.optional("options"));
    if (!options) return std::unexpected(options.error());
    auto rid = stores.load(*path, *options);
    if (!rid) return std::unexpected(rid.error());
    return Json(*rid);
  });
  add("get_store", [](StoreService& stores, const Args& args) -> Result<Json> {
    auto path = args.require_string("path");
    if (!path) return std::unexpected(path.error());
    auto rid = stores.find(*path);
    if (!rid) return std::unexpected(rid.error());
    // Three outcomes: an error for a bad path, the handle when the store is open, null when it is
    // not.
    return *rid ? Json(**rid) : Json(nullptr);
  });

  add_on_store("get", [](KeyValueStore& store, const Args& args) -> Result<Json> {
    auto key = args.require_string("key");
    if (!key) return std::unexpected(key.error());
    auto [value, exists] = store.get(*key);
    // The reply is a pair such as [5, true]; the second element lets the caller tell a stored null
    // from a missing key.
    return Json::array({std::move(value), exists});
  });
  add_on_store("set", [](KeyValueStore& store, const Args& args) -> Result<Json> {
    auto key = args.require_string("key");
    if (!key) return std::unexpected(key.error());
    auto value = args.require_any("value");
    if (!value) return std::unexpected(value.error());
    return to_reply(store.set(*key, std::move(*value)));
  });
  add_on_store("has", [](KeyValueStore& store, const Args& args) -> Result<Json> {
    auto key = args.require_string("key");
    if (!key) return std::unexpected(key.error());
    return Json(store.has(*key));
  });
  add_on_store("delete", [](KeyValueStore& store, const Args& args) -> Result<Json> {
    auto key = args.require_string("key");
    if (!key) return std::unexpected(key.error());
    return Json(store.remove(*key));
  });
  add_on_store("clear", [](KeyValueStore& store, const Args&) -> Result<Json> {
    store.clear();
    return Json(nullptr);
  });
  add_on_store("reset", [](KeyValueStore& store, const Args&) -> Result<Json> {
    store.reset();
    return Json(nullptr);
  });
  add_on_store(
      "keys", [](KeyValueStore& store, const Args&) -> Result<Json> { return Json(store.keys()); });
  add_on_store("values",
               [](KeyValueStore& store, const Args&) -> Result<Json> { return store.values(); });
  add_on_store("entries",
               [](KeyValueStore& store, const Args&) -> Result<Json> { return store.entries(); });
  add_on_store("length", [](KeyValueStore& store, const Args&) -> Result<Json> {
    return Json(store.length());
  });
  add_on_store("reload", [](KeyValueStore& store, const Args&) -> Result<Json> {
    return to_reply(store.reload());
  });
  add_on_store("save", [](KeyValueStore& store, const Args&) -> Result<Json> {
    return to_reply(store.save());
  });
}

}  // namespace plumora::store
