#pragma once

#include <string_view>

#include "shell/view_termination.hpp"

namespace plumora::recovery {

// How the log says it: "crashed", "exceeded its memory limit", "was terminated".
std::string_view log_text(shell::ViewTermination reason);

// How the explanation page says it to the user.
std::string_view user_text(shell::ViewTermination reason);

}  // namespace plumora::recovery
