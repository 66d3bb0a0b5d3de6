/*
 * Sends log lines to standard error or to a replaceable sink, under one mutex that guards the sink
 * too.
 */
#include "core/log.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace plumora {

namespace {

std::mutex& log_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void(std::string_view)>& log_sink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}

}  // namespace

void log_line(std::string_view text) {
  std::lock_guard lock(log_mutex());
  if (auto& sink = log_sink()) {
    // Runs with the mutex held, so a sink must not call log_line or set_log_sink: the mutex is not
    // recursive.
    sink(text);
    return;
  }
  std::string line = "plumora: ";
  line.append(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void set_log_sink(std::function<void(std::string_view line)> sink) {
  std::lock_guard lock(log_mutex());
  log_sink() = std::move(sink);
}

}  // namespace plumora
