#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace plumora::recovery {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// What to do about a window whose web process died, and how many deaths of that window lie
// within the last minute, this one included.
struct CrashVerdict {
  bool explain = false;
  int recent_deaths = 0;
};

// Decides, window by window, whether a page whose web process died is loaded again. A page that
// keeps dying is not: the third death within a minute gets an explanation instead, and the
// window stays on it, however long it shows, until the user asks for the page again. A fault
// that kills the page as it starts can never turn into a crash loop.
class CrashLoopGuard {
 public:
  static constexpr int kDeathsBeforeGivingUp = 3;
  static constexpr std::chrono::seconds kWindow{60};

  explicit CrashLoopGuard(Clock clock = [] { return std::chrono::steady_clock::now(); });

  // Records a death of `label`'s web process now and answers what to do about it.
  CrashVerdict on_termination(std::string_view label);
  // The user asked for `label`'s page again: it may load. The deaths of the last minute still
  // count, so a page that dies at once again is explained again at once.
  void on_reload_requested(std::string_view label);
  // Whether `label` shows the explanation (and must not load its page by itself).
  bool explaining(std::string_view label) const;
  // Deaths of `label` within the last minute.
  int recent_deaths(std::string_view label);
  // The window is gone; a new one of the same label starts with a clean record.
  void forget(std::string_view label);

 private:
  struct Record {
    std::deque<std::chrono::steady_clock::time_point> deaths;
    bool explaining = false;
  };
  void expire(Record& record);

  Clock clock_;
  std::map<std::string, Record, std::less<>> records_;
};

}  // namespace plumora::recovery
