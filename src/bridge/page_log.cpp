/*
 * Lets pages write lines to the host's log at a limited rate. The command handler validates level
 * and message and then calls PageLog::write, which refills the window's token bucket from the time
 * passed, spends one token per line and counts the lines it has no token for. The handler shares
 * ownership of the log, so the buckets last from call to call.
 */
#include "bridge/page_log.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "bridge/args.hpp"
#include "bridge/bridge.hpp"
#include "core/text.hpp"

namespace plumora::bridge {

namespace {

std::string printable(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be negative
    // there and would be blanked as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return line;
}

}  // namespace

PageLog::PageLog(Sink sink, Clock clock, Limits limits)
    : sink_(std::move(sink)), clock_(std::move(clock)), limits_(limits) {}

void PageLog::write(std::string_view label, std::string_view level, std::string_view text) {
  const auto now = clock_();
  auto found = buckets_.find(label);
  if (found == buckets_.end()) {
    // A window seen for the first time starts with a full bucket.
    found = buckets_.emplace(std::string(label), Bucket{limits_.burst, now}).first;
  }
  Bucket& bucket = found->second;
  const std::chrono::duration<double> elapsed = now - bucket.refilled;
  // With the default limits an empty bucket gains 2.5 tokens in 0.25 seconds, enough for two lines
  // with 0.5 left over. A long pause cannot save up more than burst.
  bucket.tokens =
      std::min(limits_.burst, bucket.tokens + elapsed.count() * limits_.lines_per_second);
  // Moved forward for dropped lines too, as their elapsed time is already in tokens and would
  // otherwise be counted twice.
  bucket.refilled = now;
  if (bucket.tokens < 1) {
    ++bucket.dropped;
    return;
  }
  bucket.tokens -= 1;
  if (bucket.dropped > 0) {
    // This notice costs no token. It waits for the next line let through, so drops at the end of a
    // flood stay unreported until the window writes again.
    sink_(concat("[", label, "] … ", bucket.dropped, bucket.dropped == 1 ? " line" : " lines",
                 " dropped"));
    bucket.dropped = 0;
  }
  sink_(concat("[", label, "] ", level, ": ", printable(text)));
}

void register_page_log_command(Bridge& bridge, std::shared_ptr<PageLog> log) {
  bridge.add_host_command(
      std::string(kLogPageMessage),
      [log = std::move(log)](const CallContext& context, const Json& json,
                             shell::Responder respond) {
        const Args args(kLogPageMessage, json);
        auto level = args.require_string("level");
        if (!level) return respond(std::unexpected(level.error()));
        if (*level != "error" && *level != "warn") {
          return respond(args.invalid("level", "expected \"error\" or \"warn\""));
        }
        auto message = args.require_string("message");
        if (!message) return respond(std::unexpected(message.error()));
        if (message->size() > kPageMessageMaxBytes) {
          return respond(args.invalid("message", concat("longer than ", kPageMessageMaxBytes,
                                                        " bytes (", message->size(), ")")));
        }
        // The caller's own label: a page cannot write under another window's name.
        log->write(context.window.label(), *level, *message);
        respond(Json(nullptr));
      });
}

void register_page_log_command(Bridge& bridge) {
  register_page_log_command(
      bridge, std::make_shared<PageLog>(
                  [](std::string_view line) {
                    // A string_view need not end in a null byte, so the length is passed as the
                    // precision.
                    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
                  },
                  [] { return std::chrono::steady_clock::now(); }, PageLog::Limits{}));
}

}  // namespace plumora::bridge
