#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace plumora::window_state {

// The saved geometry and states of one window, in physical pixels and screen coordinates.
struct WindowStateRecord {
  std::uint32_t width = 0;  // inner (content) size
  std::uint32_t height = 0;
  std::int32_t x = 0;  // top-left corner of the outer frame
  std::int32_t y = 0;
  std::int32_t prev_x = 0;  // position before the most recent move
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  // A record equal to the default one counts as nothing saved.
  bool is_default() const { return *this == WindowStateRecord{}; }
  friend bool operator==(const WindowStateRecord&, const WindowStateRecord&) = default;
};

// Window label → its record.
using WindowStateTable = std::map<std::string, WindowStateRecord, std::less<>>;

}  // namespace plumora::window_state
