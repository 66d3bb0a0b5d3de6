#pragma once

namespace plumora::bridge {

class Bridge;

// The window operations a view may use on its own window: close, start dragging, toggle
// maximize, and the read-only queries.
void register_window_commands(Bridge& bridge);

}  // namespace plumora::bridge
