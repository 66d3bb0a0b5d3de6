#pragma once

#include <string>
#include <string_view>

#include "shell/view_termination.hpp"

namespace plumora::recovery {

// Where the explanation page shows as loaded from, next to the window's own page.
inline constexpr std::string_view kRecoveryPageName = "recovery.html";

// The page a window shows instead of its own once its web process has died again and again:
// what happened, that the settings and window positions are safe, and a Reload button that
// loads `reload_url` (the window's own page). It carries everything it needs: no script, no
// outside content, and a policy that allows nothing but its own inline style.
std::string recovery_page_html(shell::ViewTermination reason, int deaths,
                               std::string_view reload_url);

}  // namespace plumora::recovery
