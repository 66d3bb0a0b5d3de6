/*
 * Pins down the menu bar as data and the translation of shortcut strings into GTK accelerators.
 * Each menu is flattened into text rows, so a changed label, order, separator or accelerator shows
 * as a readable difference. The accelerators in those rows are already in GTK form, and the
 * shortcut table covers the parser's accepted and refused spellings separately.
 */
#include <gtest/gtest.h>

#include "menu/app_menu.hpp"
#include "menu/shortcut.hpp"

namespace plumora::menu {
namespace {

// One row per menu entry, written as the user sees it: kind, id or action, label, accelerator.
std::vector<std::string> describe(const shell::Menu& menu) {
  std::vector<std::string> rows;
  for (const auto& entry : menu.entries) {
    if (std::holds_alternative<shell::Separator>(entry)) {
      // Separators take up a row of their own, so their positions are compared along with the
      // items.
      rows.emplace_back("---");
    } else if (const auto* item = std::get_if<shell::CustomItem>(&entry)) {
      rows.push_back("custom " + item->id + " | " + item->label + " | " +
                     item->accelerator.value_or("-"));
    } else {
      // std::get throws if the entry holds yet another alternative, so a new kind of entry fails
      // the test instead of being described wrongly.
      const auto& system = std::get<shell::SystemItem>(entry);
      // Indexed by the numeric value of the action: the names must stay in the order of the
      // enumerators, and a new action needs its name at the matching position.
      static const char* const kNames[] = {"hide", "show-all", "minimize", "zoom", "fullscreen"};
      rows.push_back(std::string("system ") + kNames[static_cast<int>(system.action)] + " | " +
                     system.label + " | " + system.accelerator.value_or("-"));
    }
  }
  return rows;
}

TEST(AppMenu, ThreeMenusWithTheirItemsInOrder) {
  const auto bar = app_menu_bar("Plumora");
  // Stops here on a wrong count, because the checks below index the menus directly.
  ASSERT_EQ(bar.menus.size(), 3u);

  EXPECT_EQ(bar.menus[0].title, "Plumora");
  EXPECT_EQ(describe(bar.menus[0]), (std::vector<std::string>{
                                        "custom prefs | Preferences... | <Primary>comma",
                                        "---",
                                        "system hide | Hide Plumora | <Primary>h",
                                        "system show-all | Show All | -",
                                        "---",
                                        "custom quit | Quit | <Primary>q",
                                    }));

  EXPECT_EQ(bar.menus[1].title, "Window");
  EXPECT_EQ(describe(bar.menus[1]), (std::vector<std::string>{
                                        "system minimize | Minimize | <Primary>m",
                                        "system zoom | Zoom | -",
                                        "---",
                                        "system fullscreen | Toggle Full Screen | F11",
                                    }));

  EXPECT_EQ(bar.menus[2].title, "Help");
  EXPECT_EQ(describe(bar.menus[2]), (std::vector<std::string>{
                                        "custom help_about | Technical Details / About | -",
                                        "---",
                                        "custom help_feedback | Send Feedback | -",
                                        "---",
                                        "custom help_website | Korvanth: Plumora in Practice | -",
                                    }));
}

TEST(AppMenu, HideItemNamesTheApplication) {
  // Separators count as entries: preferences is 0, the separator 1 and the hide item 2. An empty
  // name leaves the trailing space of "Hide ".
  EXPECT_EQ(std::get<shell::SystemItem>(app_menu_bar("").menus[0].entries[2]).label, "Hide ");
}

TEST(Shortcut, ParsesIntoGtkAccelerators) {
  struct Case {
    const char* shortcut;
    std::optional<std::string> accelerator;
  };
  // Modifier names ignore case, and a repeated one is written once: "Ctrl+Shift+Ctrl+K" gives
  // "<Control><Shift>k". A final "+" after the joining one is the plus key, so "CmdOrCtrl++"
  // parses but "CmdOrCtrl++Q" does not. F24 is accepted while F25, F0 and F01 are refused, and
  // blanks around "+" are not trimmed.
  const Case cases[] = {
      {"CmdOrCtrl+,", "<Primary>comma"},
      {"CmdOrCtrl+Q", "<Primary>q"},
      {"cmdorctrl+q", "<Primary>q"},
      {"CommandOrControl+Shift+Z", "<Primary><Shift>z"},
      {"Ctrl+Alt+Delete", "<Control><Alt>Delete"},
      {"Option+F4", "<Alt>F4"},
      {"Super+Space", "<Super>space"},
      {"CmdOrCtrl++", "<Primary>plus"},
      {"CmdOrCtrl+Plus", "<Primary>plus"},
      {"Shift+PageDown", "<Shift>Page_Down"},
      {"F11", "F11"},
      {"F24", "F24"},
      {"Ctrl+Shift+Ctrl+K", "<Control><Shift>k"},
      // Strings that do not parse leave the item without a shortcut.
      {"", std::nullopt},
      {"CmdOrCtrl+", std::nullopt},
      {"CmdOrCtrl", std::nullopt},
      {"Hyper+Q", std::nullopt},
      {"CmdOrCtrl+Q+W", std::nullopt},
      {"CmdOrCtrl++Q", std::nullopt},
      {"CmdOrCtrl+F25", std::nullopt},
      {"CmdOrCtrl+F0", std::nullopt},
      {"CmdOrCtrl+F01", std::nullopt},
      {"CmdOrCtrl+é", std::nullopt},
      {"CmdOrCtrl+<", std::nullopt},
      {"Ctrl + Q", std::nullopt},
  };
  for (const auto& c : cases) {
    // The quotes in the message keep the row with the empty string recognisable.
    EXPECT_EQ(parse_shortcut(c.shortcut), c.accelerator) << '"' << c.shortcut << '"';
  }
}

}  // namespace
}  // namespace plumora::menu
