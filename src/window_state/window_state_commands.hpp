#pragma once

namespace plumora::bridge {
class Bridge;
}

namespace plumora::window_state {

class WindowStateKeeper;

// The keeper's bridge operations: "plugin:window-state|filename", "|restore_state" (`label`,
// `flags`) and "|save_window_state" (`flags`).
void register_window_state_commands(bridge::Bridge& bridge, WindowStateKeeper& keeper);

}  // namespace plumora::window_state
