#pragma once

#include <string>
#include <string_view>

#include "shell/view_termination.hpp"

namespace plumora::recovery {

// How the log says it: "crashed", "exceeded its memory limit", "was terminated".
std::string_view log_text(shell::ViewTermination reason);

// How the explanation says it to the user.
std::string_view user_text(shell::ViewTermination reason);

// "once", "twice", "3 times".
std::string times_text(int count);

// What a window shows in place of its page after `deaths` deaths within a minute.
shell::ExplainTermination explanation(shell::ViewTermination reason, int deaths);

}  // namespace plumora::recovery
