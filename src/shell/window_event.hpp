/*
 * Defines what ShellObserver::on_window_event receives: moves and resizes carry their new
 * geometry, the others only their kind.
 */
#pragma once

#include <variant>

#include "shell/geometry.hpp"

namespace plumora::shell {

struct CloseRequested {};
struct Moved {
  PhysicalPosition position;
};
struct Resized {
  PhysicalSize size;
};
struct Destroyed {};

using WindowEvent = std::variant<CloseRequested, Moved, Resized, Destroyed>;

}  // namespace plumora::shell
