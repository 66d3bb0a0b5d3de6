#pragma once

#include <string_view>

#include "shell/menu_model.hpp"

namespace plumora::menu {

// Ids of the menu's own items; the menu-event handler dispatches on them.
inline constexpr std::string_view kPrefs = "prefs";
inline constexpr std::string_view kQuit = "quit";
inline constexpr std::string_view kHelpAbout = "help_about";
inline constexpr std::string_view kHelpFeedback = "help_feedback";
inline constexpr std::string_view kHelpWebsite = "help_website";

// The three menus "Plumora", "Window" and "Help". `app_name` completes the label "Hide <name>".
shell::MenuBar app_menu_bar(std::string_view app_name);

}  // namespace plumora::menu
