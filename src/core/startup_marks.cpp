/*
 * Prints timed marks to standard error once an atomic flag has been switched on; until then a mark
 * does nothing.
 */
#include "core/startup_marks.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>

namespace plumora {

namespace {

std::atomic<bool> enabled{false};

}  // namespace

void enable_startup_marks() {
  enabled = true;
}

void mark_startup(std::string_view what) {
  if (!enabled) return;
  const std::chrono::duration<double, std::milli> since_epoch =
      std::chrono::system_clock::now().time_since_epoch();
  // `%.*s` takes the length as an int, since the view may lack a closing zero byte.
  std::fprintf(stderr, "Host start-up mark: %.*s at %.1f\n", static_cast<int>(what.size()),
               what.data(), since_epoch.count());
}

}  // namespace plumora
