#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace plumora::bridge {

class Bridge;

inline constexpr std::string_view kLogPageMessage = "log_page_message";
// A longer message is refused: the page shortens its lines before sending them.
inline constexpr std::size_t kPageMessageMaxBytes = 4096;

// Lines a page writes to the host's standard error, each "[<window label>] <level>: <text>".
// Every window has a token bucket: `burst` lines at once, then `lines_per_second`. Lines over
// the budget are counted, and the next line let through is preceded by one line saying how
// many were dropped, so a page that floods its console cannot flood the host's log.
class PageLog {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Sink = std::function<void(std::string_view line)>;

  struct Limits {
    double lines_per_second = 10;
    double burst = 20;
  };

  PageLog(Sink sink, Clock clock, Limits limits);

  // Writes one line, or counts it as dropped. Control characters in `text` become spaces: a
  // page cannot forge a line of its own.
  void write(std::string_view label, std::string_view level, std::string_view text);

 private:
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point refilled;
    std::size_t dropped = 0;
  };

  Sink sink_;
  Clock clock_;
  Limits limits_;
  std::map<std::string, Bucket, std::less<>> buckets_;
};

// Host command: writes a page's console error or warning to standard error. Arguments:
// `level` ("error" or "warn"), `message` (a string of at most kPageMessageMaxBytes bytes).
void register_page_log_command(Bridge& bridge, std::shared_ptr<PageLog> log);
// The same, writing to standard error on the steady clock with the default limits.
void register_page_log_command(Bridge& bridge);

}  // namespace plumora::bridge
