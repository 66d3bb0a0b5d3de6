#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

#include "core/result.hpp"

namespace plumora::app {

inline constexpr std::size_t kStartupStackSize = std::size_t{8} << 20;  // 8 MiB
inline constexpr const char* kStartupThreadError = "unable to create thread with 8MiB stack";

// Starts `body` on a new thread with `stack_size` bytes of stack and joins it.
// Fails when the thread cannot be created. Replaceable in tests.
using ThreadRunner =
    std::function<Result<void>(std::size_t stack_size, std::function<void()> body)>;

ThreadRunner posix_thread_runner();

// Runs `task` once on a separate start-up thread with an 8 MiB stack while the caller waits.
template <class T>
Result<T> run_on_startup_thread(const ThreadRunner& runner, std::function<T()> task) {
  std::optional<T> value;
  auto started = runner(kStartupStackSize, [&] { value.emplace(task()); });
  if (!started) return std::unexpected(started.error());
  return std::move(*value);
}

}  // namespace plumora::app
