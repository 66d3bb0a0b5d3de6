#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "shell/shell.hpp"

namespace plumora::bridge {

using HostListener = std::function<void(const Json& payload)>;

// Listeners of named events, in views and in the host. Main thread only.
class EventBus {
 public:
  explicit EventBus(shell::Shell& shell) : shell_(shell) {}

  // A view's listener: `handler` is the number of the view's callback. Answers the listener id.
  Result<std::uint64_t> listen_view(std::string_view label, std::string_view event,
                                    std::uint64_t handler);
  std::uint64_t listen_host(std::string_view event, HostListener listener);
  // Removes listener `id` of `event` if the view `label` holds it; another view's listener stays.
  void unlisten_view(std::string_view label, std::string_view event, std::uint64_t id);
  void unlisten_host(std::string_view event, std::uint64_t id);
  // Forgets every listener of a view whose document went away.
  void drop_view(std::string_view label);

  // Delivers to every listener of `event` (only those of window `target` when given).
  // The payload is serialised once; an invalid name, or a payload nested deeper than
  // kMaxJsonDepth, fails and delivers nothing.
  Result<void> emit(std::string_view event, const Json& payload,
                    std::optional<std::string_view> target = std::nullopt);

  std::size_t listener_count(std::string_view event) const;

 private:
  struct Listener {
    std::uint64_t id;
    std::string event;
    std::optional<std::string> view_label;  // none: a host listener
    std::uint64_t handler = 0;
    HostListener host;
  };

  shell::Shell& shell_;
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

}  // namespace plumora::bridge
