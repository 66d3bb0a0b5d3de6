/*
 * Keeps a sliding window of recent deaths per window label, plus a flag that outlasts it. Deaths
 * age out by the clock, but the flag is cleared only by a reload request or by forgetting the
 * label.
 */
#include "recovery/crash_loop_guard.hpp"

#include <utility>

namespace plumora::recovery {

CrashLoopGuard::CrashLoopGuard(Clock clock) : clock_(std::move(clock)) {}

CrashVerdict CrashLoopGuard::on_termination(std::string_view label) {
  auto it = records_.find(label);
  if (it == records_.end()) it = records_.emplace(std::string(label), Record{}).first;
  Record& record = it->second;
  record.deaths.push_back(clock_());
  expire(record);
  const int deaths = static_cast<int>(record.deaths.size());
  // Set but never cleared here: a later death still answers "explain" even when older ones have
  // expired. Deaths at 0, 30 and 59 seconds set it; at 0, 30 and 60 the first has expired and the
  // count is 2.
  if (deaths >= kDeathsBeforeGivingUp) record.explaining = true;
  return {.explain = record.explaining, .recent_deaths = deaths};
}

void CrashLoopGuard::on_reload_requested(std::string_view label) {
  if (auto it = records_.find(label); it != records_.end()) it->second.explaining = false;
}

bool CrashLoopGuard::explaining(std::string_view label) const {
  const auto it = records_.find(label);
  return it != records_.end() && it->second.explaining;
}

int CrashLoopGuard::recent_deaths(std::string_view label) {
  auto it = records_.find(label);
  if (it == records_.end()) return 0;
  expire(it->second);
  return static_cast<int>(it->second.deaths.size());
}

void CrashLoopGuard::forget(std::string_view label) {
  if (auto it = records_.find(label); it != records_.end()) records_.erase(it);
}

// Deaths a minute old or older no longer count.
void CrashLoopGuard::expire(Record& record) {
  const auto now = clock_();
  // Deaths are appended in clock order, so the oldest is in front and the loop can stop at the
  // first recent one.
  while (!record.deaths.empty() && now - record.deaths.front() >= kWindow) {
    record.deaths.pop_front();
  }
}

}  // namespace plumora::recovery
