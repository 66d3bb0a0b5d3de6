#pragma once

#include <string>
#include <variant>

namespace plumora::shell {

// Why the process behind a window's web view ended.
enum class ViewTermination {
  crashed,
  exceeded_memory_limit,
  terminated_by_api,
};

// Load the window's own page again.
struct ReloadPage {};

// Show, in place of the page, a notice that needs no web process: what happened and a button
// that asks for the page again. No page loads until that button is pressed.
struct ExplainTermination {
  std::string heading;
  std::string message;
  std::string note;
  std::string reload_label;
};

// What the shell does with that window's page next.
using ViewRecovery = std::variant<ReloadPage, ExplainTermination>;

}  // namespace plumora::shell
