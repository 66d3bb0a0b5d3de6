#pragma once

namespace plumora::bridge {
class Bridge;
}

namespace plumora::store {

class StoreService;

// Adds the store operations ("plugin:store|<op>") to the bridge. Each one runs on the
// service's worker threads and answers from there.
void register_store_commands(bridge::Bridge& bridge, StoreService& service);

}  // namespace plumora::store
