#pragma once

#include <cstdint>

#include "core/result.hpp"

namespace plumora::window_state {

// Which parts of a window's state are recorded and restored.
class WindowStateFlags {
 public:
  static constexpr std::uint32_t SIZE = 1;
  static constexpr std::uint32_t POSITION = 2;
  static constexpr std::uint32_t MAXIMIZED = 4;
  static constexpr std::uint32_t VISIBLE = 8;
  static constexpr std::uint32_t DECORATIONS = 16;
  static constexpr std::uint32_t FULLSCREEN = 32;
  static constexpr std::uint32_t ALL_BITS = 63;

  static constexpr WindowStateFlags all() { return WindowStateFlags(ALL_BITS); }
  // Refuses bits outside the six known ones: "Invalid state flags bits: <bits>".
  static Result<WindowStateFlags> from_bits(std::uint32_t bits);

  constexpr std::uint32_t bits() const { return bits_; }
  constexpr bool has(std::uint32_t flag) const { return (bits_ & flag) != 0; }

 private:
  constexpr explicit WindowStateFlags(std::uint32_t bits) : bits_(bits) {}
  std::uint32_t bits_;
};

}  // namespace plumora::window_state
