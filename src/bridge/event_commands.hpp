#pragma once

namespace plumora::bridge {

class Bridge;

// listen, unlisten, emit and emit_to for the views.
void register_event_commands(Bridge& bridge);

}  // namespace plumora::bridge
