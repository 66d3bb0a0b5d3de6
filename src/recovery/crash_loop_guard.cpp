#include "recovery/crash_loop_guard.hpp"

#include <utility>

namespace plumora::recovery {

CrashLoopGuard::CrashLoopGuard(Clock clock) : clock_(std::move(clock)) {}

shell::ViewRecovery CrashLoopGuard::on_termination(std::string_view label) {
  auto it = deaths_.find(label);
  if (it == deaths_.end())
    it = deaths_.emplace(std::string(label), std::deque<std::chrono::steady_clock::time_point>{})
             .first;
  auto& deaths = it->second;
  deaths.push_back(clock_());
  expire(deaths);
  return static_cast<int>(deaths.size()) >= kDeathsBeforeGivingUp ? shell::ViewRecovery::explain
                                                                  : shell::ViewRecovery::reload;
}

int CrashLoopGuard::recent_deaths(std::string_view label) {
  auto it = deaths_.find(label);
  if (it == deaths_.end()) return 0;
  expire(it->second);
  return static_cast<int>(it->second.size());
}

void CrashLoopGuard::forget(std::string_view label) {
  if (auto it = deaths_.find(label); it != deaths_.end()) deaths_.erase(it);
}

// Deaths a minute old or older no longer count.
void CrashLoopGuard::expire(std::deque<std::chrono::steady_clock::time_point>& deaths) {
  const auto now = clock_();
  while (!deaths.empty() && now - deaths.front() >= kWindow) deaths.pop_front();
}

}  // namespace plumora::recovery
