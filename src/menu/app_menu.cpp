/*
 * Builds the application's menu bar as plain data and performs nothing itself. Items come in two
 * kinds. A custom item carries an id that handle_menu_event later dispatches on, while a system
 * item names a shell action and has no id here. The two helpers differ in how they take a
 * shortcut, so an item's kind decides which notation to write.
 */
#include "menu/app_menu.hpp"

#include "core/text.hpp"
#include "menu/shortcut.hpp"

namespace plumora::menu {

namespace {

// `shortcut` is in the "CmdOrCtrl+," notation and goes through parse_shortcut, which makes that
// one "<Primary>comma". An empty or unparsable shortcut leaves the item without an accelerator.
shell::CustomItem custom(std::string_view id, std::string_view label,
                         std::string_view shortcut = {}) {
  return shell::CustomItem{
      .id = std::string(id),
      .label = std::string(label),
      .accelerator = shortcut.empty() ? std::nullopt : parse_shortcut(shortcut),
  };
}

// `accelerator` must already be in GTK form, such as "<Primary>h", because it is stored without
// going through parse_shortcut.
shell::SystemItem system(shell::SystemAction action, std::string label,
                         std::optional<std::string> accelerator = std::nullopt) {
  return shell::SystemItem{action, std::move(label), std::move(accelerator)};
}

}  // namespace

shell::MenuBar app_menu_bar(std::string_view app_name) {
  using shell::Separator;
  using shell::SystemAction;
  // The system items' keys follow the desktop's conventions: Ctrl where the other system uses
  // Command, F11 for full screen. "Hide Others" has no counterpart here and is left out.
  return shell::MenuBar{{
      shell::Menu{"Plumora",
                  {
                      custom(kPrefs, "Preferences...", "CmdOrCtrl+,"),
                      Separator{},
                      system(SystemAction::kHide, concat("Hide ", app_name), "<Primary>h"),
                      system(SystemAction::kShowAll, "Show All"),
                      Separator{},
                      custom(kQuit, "Quit", "CmdOrCtrl+Q"),
                  }},
      shell::Menu{"Window",
                  {
                      system(SystemAction::kMinimize, "Minimize", "<Primary>m"),
                      system(SystemAction::kZoom, "Zoom"),
                      Separator{},
                      system(SystemAction::kFullscreen, "Toggle Full Screen", "F11"),
                  }},
      shell::Menu{"Help",
                  {
                      custom(kHelpAbout, "Technical Details / About"),
                      Separator{},
                      custom(kHelpFeedback, "Send Feedback"),
                      Separator{},
                      custom(kHelpWebsite, "Korvanth: Plumora in Practice"),
                  }},
  }};
}

}  // namespace plumora::menu
