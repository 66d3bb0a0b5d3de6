#pragma once

#include <string_view>

namespace plumora {

// Marks on the host's way to its first window, for the start-up benchmark: once enabled (the
// test build's automation runs), each goes to standard error on the wall clock, in ms since the
// Unix epoch, so that they line up with the pages' own marks and with the screen.
void enable_startup_marks();
void mark_startup(std::string_view what);

}  // namespace plumora
