#pragma once

#include <string>

#include "core/data_dir.hpp"
#include "core/result.hpp"

namespace plumora::bridge {

class Bridge;

struct AppInfo {
  std::string name;
  std::string version;
  std::string identifier;
};

// The window shell's small read-only default sets the views are granted:
// - "plugin:app|name", "|version", "|identifier";
// - "plugin:path|resolve_directory" (`directory`: "home", "data", "config", "cache", "appData",
//   "temp"), following the XDG base directories;
// - "plugin:webview|get_all_webviews" ([{label, windowLabel}]), "|webview_position" and
//   "|webview_size" (the calling view's, in physical pixels).
// The other default sets (images, menus, tray icons, resources, the developer-tools toggle) are
// granted too but not offered here: they answer "Command <name> not found".
void register_toolkit_commands(Bridge& bridge, AppInfo info, Result<std::filesystem::path> data_dir,
                               EnvLookup env);

}  // namespace plumora::bridge
