#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/host_service.hpp"
#include "core/result.hpp"

namespace plumora::opener {
class LinkOpener;
}

namespace plumora::menu {

// Every window-state flag: size, position, maximized, visible, decorations, full screen.
inline constexpr std::uint32_t kAllWindowStateFlags = 63;

// Where the Help items lead; fixed when the program is built.
struct HelpLinks {
  std::string article_url;
  std::string website_url;
  std::string feedback_address;
  std::string version;

  // The build settings, with the application's version for the feedback subject.
  static HelpLinks from_build(std::string version);
};

// "mailto:<address>?subject=Plumira%20App%20Feedback%20%28v<version>%29"; the subject's spaces
// and parentheses are encoded already, the version goes in unchanged.
std::string feedback_mail_url(std::string_view address, std::string_view version);

// Runs the menu's own items: quit, prefs and the three Help links. Other ids do nothing.
void handle_menu_event(app::HostContext& context, opener::LinkOpener& links, const HelpLinks& help,
                       std::string_view id);

// The start-up hook: installs the application menu, then routes its items to
// handle_menu_event. A menu that cannot be installed is returned as the error.
Result<void> build_app_menu(app::HostContext& context, opener::LinkOpener& links);

}  // namespace plumora::menu
