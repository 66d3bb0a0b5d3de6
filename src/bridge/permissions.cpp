/*
 * Decides by window label and command name whether a view may call a service operation. A command
 * is allowed when its label is listed and either its full name or its whole group is granted;
 * everything else is refused. The default lists feed program_default, check turns the yes or no of
 * allows into a result with an error text, and the sets are not changed after construction by the
 * methods here.
 */
#include "bridge/permissions.hpp"

#include "core/text.hpp"

namespace plumora::bridge {

std::vector<std::string> default_view_commands() {
  std::vector<std::string> commands;
  const auto add = [&commands](std::string_view group,
                               std::initializer_list<std::string_view> ops) {
    // Builds the full name that callers send: group "event" and operation "listen" give
    // "plugin:event|listen".
    for (auto op : ops) commands.push_back(concat("plugin:", group, "|", op));
  };
  add("event", {"listen", "unlisten", "emit", "emit_to"});
  add("store", {"load", "get_store", "get", "set", "has", "delete", "clear", "reset", "keys",
                "values", "entries", "length", "reload", "save"});
  add("window-state", {"filename", "restore_state", "save_window_state"});
  add("window", {"close", "start_dragging", "toggle_maximize"});
  add("window", {"get_all_windows",
                 "inner_position",
                 "outer_position",
                 "inner_size",
                 "outer_size",
                 "scale_factor",
                 "current_monitor",
                 "primary_monitor",
                 "available_monitors",
                 "monitor_from_point",
                 "cursor_position",
                 "title",
                 "theme",
                 "activity_name",
                 "scene_identifier",
                 "is_fullscreen",
                 "is_minimized",
                 "is_maximized",
                 "is_focused",
                 "is_decorated",
                 "is_resizable",
                 "is_maximizable",
                 "is_minimizable",
                 "is_closable",
                 "is_visible",
                 "is_enabled",
                 "is_always_on_top"});
  // The toolkit's defaults.
  add("app", {"name", "version", "identifier"});
  add("path", {"resolve_directory"});
  add("webview",
      {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"});
  return commands;
}

std::vector<std::string> default_view_groups() {
  // Bare group names without "plugin:", because allows compares them with the text between the
  // prefix and the bar.
  return {"image", "menu", "tray", "resources"};
}

PermissionSet PermissionSet::program_default() {
  // Kept in a variable because begin and end must come from the same vector; two calls of the
  // function would give iterators into different ones.
  auto list = default_view_commands();
  auto groups = default_view_groups();
  return PermissionSet({"main", "config"}, {list.begin(), list.end()},
                       {groups.begin(), groups.end()});
}

bool PermissionSet::allows(std::string_view label, std::string_view command) const {
  // Both kinds of grant depend on this: an unlisted window gets nothing.
  if (!labels_.contains(label)) return false;
  if (commands_.contains(command)) return true;
  constexpr std::string_view kPrefix = "plugin:";
  const auto bar = command.find('|');
  // Without a bar there is no group to cut out. The prefix contains no bar, so once both tests
  // pass the bar lies behind it and the subtraction below cannot wrap.
  if (!command.starts_with(kPrefix) || bar == std::string_view::npos) return false;
  // For "plugin:image|new" the prefix is 7 long and the bar is at 12, so the 5 characters from
  // position 7, "image", are looked up.
  return groups_.contains(command.substr(kPrefix.size(), bar - kPrefix.size()));
}

Result<void> PermissionSet::check(std::string_view label, std::string_view command) const {
  if (allows(label, command)) return {};
  return fail(concat("Command ", command, " not allowed by ACL"));
}

}  // namespace plumora::bridge
