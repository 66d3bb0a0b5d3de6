// Plumora: a flock of birds wheeling in a 3-D sky.
#include <cstdio>
#include <memory>
#include <span>
#include <variant>

#include "app/app_config.hpp"
#include "app/automation_support.hpp"
#include "app/build_settings.hpp"
#include "app/command_line.hpp"
#include "app/startup.hpp"
#include "appearance/appearance_service.hpp"
#include "assets/frontend_files.hpp"
#include "bridge/page_log.hpp"
#include "bridge/traffic_lights.hpp"
#include "bridge/window_commands.hpp"
#include "core/startup_marks.hpp"
#include "menu/menu_actions.hpp"
#include "opener/link_opener.hpp"
#include "settings_window/config_window.hpp"
#include "shell/gtk/gtk_opener.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "store/store_service.hpp"
#include "window_state/window_state_keeper.hpp"

int main(int argc, char** argv) {
  using namespace plumora;
  const auto command_line =
      app::read_command_line(std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
                             app::CommandLineSpec{.product_name = build::kProductName,
                                                  .version = build::kAppVersion,
                                                  .accepts_automation = build::kAutomationSupport});
  if (const auto* exit = std::get_if<app::ExitRequest>(&command_line)) {
    std::fputs(exit->out.c_str(), stdout);
    std::fputs(exit->err.c_str(), stderr);
    return exit->status;
  }
  // Checked here as well as by the command line: a release build never lets a driver in.
  const bool automation =
      build::kAutomationSupport && std::get<app::LaunchRequest>(command_line).automation;
  if (automation) {
    enable_startup_marks();
    mark_startup("process started");
  }
  shell::gtk::GtkOpener desktop_opener;
  opener::LinkOpener* link_opener = nullptr;  // a service; the menu's Help items use it too

  app::StartupParts parts{
      .make_services =
          [&desktop_opener, &link_opener] {
            std::vector<std::unique_ptr<app::HostService>> services;
            // In this order: link opener, settings store, window-state keeper.
            auto links = std::make_unique<opener::LinkOpener>(desktop_opener);
            link_opener = links.get();
            services.push_back(std::move(links));
            services.push_back(std::make_unique<store::StoreService>());
            services.push_back(std::make_unique<window_state::WindowStateKeeper>());
            // Then the app's theme, known to the host before the first window exists.
            services.push_back(std::make_unique<appearance::AppearanceService>());
            return services;
          },
      // The host commands (set_traffic_light_visibility, open_config_window, log_page_message)
      // and the service operations that are not part of a service.
      .commands = {bridge::register_traffic_light_command,
                   settings_window::register_open_config_window_command,
                   [](bridge::Bridge& bridge) { bridge::register_page_log_command(bridge); },
                   bridge::register_window_commands},
      // The start-up hook installs the application menu.
      .setup_hook =
          [&link_opener](app::HostContext& context) {
            return menu::build_app_menu(context, *link_opener);
          },
      .thread_runner = app::posix_thread_runner(),
      .build_config = [automation] { return app::build_app_config(automation); },
      .make_backend =
          [](const app::AppConfig& config) {
            return std::make_unique<shell::gtk::GtkShell>(shell::gtk::GtkShellOptions{
                .app_id = config.identifier,
                .product_name = config.product_name,
                .version = config.version,
                .pages = [files = config.frontend_files](
                             std::string_view path) -> Result<shell::ServedPage> {
                  auto served = assets::serve(files, path);
                  if (!served) return std::unexpected(served.error());
                  return shell::ServedPage{std::move(served->body),
                                           std::string(served->content_type)};
                },
                .dev_server_url = config.dev_server_url,
                .data_dir = config.data_dir ? std::optional(*config.data_dir) : std::nullopt,
                .default_icon = config.default_window_icon,
                .automation = config.automation,
            });
          },
      .fatal = app::abort_with_message,
  };
  return app::start_application(std::move(parts));
}
