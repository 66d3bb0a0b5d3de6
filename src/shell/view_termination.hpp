#pragma once

namespace plumora::shell {

// Why the process behind a window's web view ended.
enum class ViewTermination {
  crashed,
  exceeded_memory_limit,
  terminated_by_api,
};

// What the shell does with that window's page next.
enum class ViewRecovery {
  // Load the window's own page again.
  reload,
  // Show a built-in page that says what happened and offers to reload.
  explain,
};

}  // namespace plumora::shell
