#pragma once

#include <functional>
#include <string_view>

namespace plumora {

// One line on standard error, "plumora: <text>", for failures the host recovers from but
// someone looking into a problem needs to see (a refused bridge call that threw, a failed save
// with the system's reason). Safe from any thread; lines never interleave.
void log_line(std::string_view text);

// Where log lines go instead of standard error (tests); an empty function restores it.
void set_log_sink(std::function<void(std::string_view line)> sink);

}  // namespace plumora
