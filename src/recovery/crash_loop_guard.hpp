#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "shell/view_termination.hpp"

namespace plumora::recovery {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// Decides, window by window, whether a page whose web process died is loaded again. A page that
// keeps dying is not: the third death within a minute (and every further one while three lie
// within the last minute) gets the explanation page instead, so a fault that kills the page as
// it starts can never turn into a crash loop.
class CrashLoopGuard {
 public:
  static constexpr int kDeathsBeforeGivingUp = 3;
  static constexpr std::chrono::seconds kWindow{60};

  explicit CrashLoopGuard(Clock clock = [] { return std::chrono::steady_clock::now(); });

  // Records a death of `label`'s web process now and answers what to do about it.
  shell::ViewRecovery on_termination(std::string_view label);
  // Deaths of `label` within the last minute.
  int recent_deaths(std::string_view label);
  // The window is gone; a new one of the same label starts with a clean record.
  void forget(std::string_view label);

 private:
  void expire(std::deque<std::chrono::steady_clock::time_point>& deaths);

  Clock clock_;
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>, std::less<>> deaths_;
};

}  // namespace plumora::recovery
