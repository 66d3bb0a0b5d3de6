/*
 * Connects the menu to what its items do. At start-up build_app_menu installs the menu and
 * registers a handler; each later selection arrives there as an id and is passed to
 * handle_menu_event. Help items end in the link opener, which refuses schemes other than http,
 * https, mailto and tel.
 */
#include "menu/menu_actions.hpp"

#include "app/app_config.hpp"
#include "app/build_settings.hpp"
#include "bridge/bridge.hpp"
#include "core/text.hpp"
#include "menu/app_menu.hpp"
#include "opener/link_opener.hpp"
#include "settings_window/config_window.hpp"

namespace plumora::menu {

HelpLinks HelpLinks::from_build(std::string version) {
  return HelpLinks{
      .article_url = build::kArticleUrl,
      .website_url = build::kWebsiteUrl,
      .feedback_address = build::kFeedbackAddress,
      .version = std::move(version),
  };
}

// Version "2.0" makes the decoded subject end in "(v2.0)". The mailto prefix is what gets the
// result past the opener's scheme check.
std::string feedback_mail_url(std::string_view address, std::string_view version) {
  return concat("mailto:", address, "?subject=Plumira%20App%20Feedback%20%28v", version, "%29");
}

void handle_menu_event(app::HostContext& context, opener::LinkOpener& links, const HelpLinks& help,
                       std::string_view id) {
  if (id == kQuit) {
    // The geometry is saved before the exit; a failed save does not keep the application open.
    (void)context.save_window_state(kAllWindowStateFlags);
    context.shell.exit(0);
  } else if (id == kPrefs) {
    // Preferences needs the main window; without it the item does nothing.
    if (context.shell.find_window("main") != nullptr) {
      (void)settings_window::open_config_window(context.shell, context.bridge.events());
    }
  } else if (id == kHelpAbout) {
    (void)links.open_url(help.article_url);
  } else if (id == kHelpWebsite) {
    (void)links.open_url(help.website_url);
  } else if (id == kHelpFeedback) {
    (void)links.open_url(feedback_mail_url(help.feedback_address, help.version));
  }
}

// The handler is set only once the menu is in place, so a failed installation leaves no handler
// behind.
Result<void> build_app_menu(app::HostContext& context, opener::LinkOpener& links) {
  if (auto installed = context.shell.set_menu(app_menu_bar(context.config.product_name));
      !installed) {
    return installed;
  }
  // `context` and `links` are captured by reference and must outlive the handler; the help links
  // are held by value inside it.
  context.set_menu_event_handler(
      [&context, &links, help = HelpLinks::from_build(context.config.version)](
          std::string_view id) { handle_menu_event(context, links, help, id); });
  return {};
}

}  // namespace plumora::menu
