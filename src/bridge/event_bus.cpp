/*
 * Keeps the listeners of views and of the host in one list and delivers emitted events to them in
 * the order they subscribed. Both kinds draw their ids from one counter, and the presence of a
 * view label tells them apart. Host listeners receive the JSON payload itself, while views receive
 * a serialised message through their window.
 */
#include "bridge/event_bus.hpp"

#include <algorithm>

#include "bridge/event_name.hpp"
#include "core/json_limits.hpp"
#include "core/text.hpp"

namespace plumora::bridge {

Result<std::uint64_t> EventBus::listen_view(std::string_view label, std::string_view event,
                                            std::uint64_t handler) {
  if (!is_valid_event_name(event)) return fail(std::string(kInvalidEventName));
  const auto id = next_id_++;
  listeners_.push_back({id, std::string(event), std::string(label), handler, {}});
  return id;
}

// The name is not checked here, but emit refuses invalid names, so a listener under such a name is
// never called.
std::uint64_t EventBus::listen_host(std::string_view event, HostListener listener) {
  const auto id = next_id_++;
  listeners_.push_back({id, std::string(event), std::nullopt, 0, std::move(listener)});
  return id;
}

void EventBus::unlisten_view(std::string_view label, std::string_view event, std::uint64_t id) {
  std::erase_if(listeners_, [&](const Listener& listener) {
    // The id alone is unique; the label comparison ties removal to the owner. A host listener has
    // no label and compares unequal to any given one, so a view cannot remove it.
    return listener.id == id && listener.event == event && listener.view_label == label;
  });
}

void EventBus::unlisten_host(std::string_view event, std::uint64_t id) {
  std::erase_if(listeners_, [&](const Listener& listener) {
    return listener.id == id && listener.event == event && !listener.view_label;
  });
}

void EventBus::drop_view(std::string_view label) {
  std::erase_if(listeners_, [&](const Listener& listener) { return listener.view_label == label; });
}

Result<void> EventBus::emit(std::string_view event, const Json& payload,
                            std::optional<std::string_view> target) {
  if (!is_valid_event_name(event)) return fail(std::string(kInvalidEventName));
  // Measured before dump, which recurses once per level and could exhaust the stack on an
  // extremely deep value.
  if (json_nests_deeper_than(payload, kMaxJsonDepth)) {
    return fail(concat("The event payload nests arrays and objects deeper than ", kMaxJsonDepth,
                       " levels."));
  }
  // Host payloads may carry text that is not UTF-8 (file names); it must not end the delivery.
  const std::string payload_json = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  const std::string event_json = Json(std::string(event)).dump();

  // Listeners may subscribe or emit while being called; deliver to a snapshot.
  const auto snapshot = listeners_;
  // A listener removed by an earlier callback of this loop is still in the copy and is still
  // called; one added meanwhile first hears the next emit.
  for (const auto& listener : snapshot) {
    if (listener.event != event) continue;
    if (!listener.view_label) {
      // An emit aimed at one window skips the host listeners.
      if (!target) listener.host(payload);
      continue;
    }
    if (target && *listener.view_label != *target) continue;
    // A label without a window is passed over, and the emit still succeeds.
    if (auto* window = shell_.find_window(*listener.view_label)) {
      // Built by joining text because the payload is already JSON; only the id differs between
      // views. Example: {"event":"saved","id":3,"payload":null}.
      window->deliver_to_view(listener.handler, "{\"event\":" + event_json +
                                                    ",\"id\":" + std::to_string(listener.id) +
                                                    ",\"payload\":" + payload_json + "}");
    }
  }
  return {};
}

std::size_t EventBus::listener_count(std::string_view event) const {
  return static_cast<std::size_t>(std::ranges::count_if(
      listeners_, [&](const Listener& listener) { return listener.event == event; }));
}

}  // namespace plumora::bridge
