#pragma once

#include <cstdint>

namespace plumora::shell {

// Window geometry in physical pixels and screen coordinates (logical size × scale factor).
struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct PhysicalRect {
  PhysicalPosition position;
  PhysicalSize size;

  // Left and top edges are inside, right and bottom edges are not.
  bool contains(std::int64_t x, std::int64_t y) const {
    return x >= position.x && y >= position.y && x < std::int64_t{position.x} + size.width &&
           y < std::int64_t{position.y} + size.height;
  }
  friend bool operator==(const PhysicalRect&, const PhysicalRect&) = default;
};

struct Monitor {
  PhysicalRect rect;
  double scale_factor = 1.0;
  // The part not taken by panels and docks; empty when the platform does not say.
  PhysicalRect work_area{};

  const PhysicalRect& usable_area() const {
    return work_area.size.width > 0 && work_area.size.height > 0 ? work_area : rect;
  }
};

}  // namespace plumora::shell
