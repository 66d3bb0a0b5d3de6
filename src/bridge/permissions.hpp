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
  // `groups` grants every operation of a group ("image" grants "plugin:image|<any>").
  PermissionSet(std::set<std::string, std::less<>> labels,
                std::set<std::string, std::less<>> commands,
                std::set<std::string, std::less<>> groups = {})
      : labels_(std::move(labels)), commands_(std::move(commands)), groups_(std::move(groups)) {}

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
  std::set<std::string, std::less<>> groups_;
};

// Every service operation granted to the views: events, the settings store, the window-state
// keeper, the three window actions, the read-only window queries and the toolkit's small
// read-only defaults (application information, standard paths, the web views' list, position and
// size, the developer-tools toggle).
std::vector<std::string> default_view_commands();

// Toolkit default sets granted as whole groups (images, menus, tray icons, resources); this host
// offers none of their operations, so they answer "not found".
std::vector<std::string> default_view_groups();

}  // namespace plumora::bridge
