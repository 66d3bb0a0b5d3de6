#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace plumora::bridge {

// Service operations the views may call, granted by window label to pages of the
// application's own origin. The program's own host commands are not covered by it.
class PermissionSet {
 public:
  PermissionSet(std::set<std::string, std::less<>> labels,
                std::set<std::string, std::less<>> commands)
      : labels_(std::move(labels)), commands_(std::move(commands)) {}

  // The grant of this program: windows "main" and "config", the operations listed in
  // default_view_commands().
  static PermissionSet program_default();

  // Fails with "Command <name> not allowed by ACL".
  Result<void> check(std::string_view label, std::string_view command) const;

  bool allows(std::string_view label, std::string_view command) const;
  const std::set<std::string, std::less<>>& commands() const { return commands_; }

 private:
  std::set<std::string, std::less<>> labels_;
  std::set<std::string, std::less<>> commands_;
};

// Every service operation granted to the views: events, the settings store, the window-state
// keeper, the three window actions and the read-only window queries.
std::vector<std::string> default_view_commands();

}  // namespace plumora::bridge
