#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace plumora::shell {

// Items whose action the shell itself provides.
enum class SystemAction {
  kHide,        // iconify every window of the application
  kShowAll,     // present every window of the application
  kMinimize,    // iconify the active window
  kZoom,        // toggle maximize of the active window
  kFullscreen,  // toggle full screen of the active window
};

// An item with an id of the program's own; activating it reaches the menu-event handler.
struct CustomItem {
  std::string id;
  std::string label;
  // Accelerator in GTK's syntax (e.g. "<Primary>comma"); none when the shortcut did not parse.
  std::optional<std::string> accelerator;
};

struct SystemItem {
  SystemAction action;
  std::string label;
  std::optional<std::string> accelerator;
};

struct Separator {};

using MenuEntry = std::variant<CustomItem, SystemItem, Separator>;

struct Menu {
  std::string title;
  std::vector<MenuEntry> entries;
};

struct MenuBar {
  std::vector<Menu> menus;
};

}  // namespace plumora::shell
