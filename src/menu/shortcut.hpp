#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plumora::menu {

// Turns a shortcut written as modifiers and one key joined by "+" ("CmdOrCtrl+,", "Alt+F4")
// into a GTK accelerator ("<Primary>comma"). "CmdOrCtrl" is Ctrl here. Answers nothing for a
// string that does not parse; the item then simply has no shortcut.
std::optional<std::string> parse_shortcut(std::string_view shortcut);

}  // namespace plumora::menu
