/*
 * Gathers the build constants, the main window's options, the embedded pages and the per-user data
 * folder into one AppConfig value. A missing home does not stop the assembly: it stays in
 * `data_dir` as an error for later readers to check. The set of bridge origins is worked out
 * separately, from a configuration that is already complete.
 */
#include "app/app_config.hpp"

#include "app/build_settings.hpp"
#include "core/data_dir.hpp"

namespace plumora::app {

shell::WindowOptions main_window_options() {
  shell::WindowOptions options;
  options.label = "main";
  options.page = "index.html";
  options.title = "Plumora";
  options.width = 1024;
  options.height = 768;
  options.resizable = true;
  options.minimizable = true;
  options.maximizable = true;
  options.closable = true;
  options.centered = false;
  options.visible = true;
  options.focused = true;
  options.decorations = true;
  options.overlay_titlebar = true;
  return options;
}

std::set<std::string, std::less<>> bridge_origins(const AppConfig& config) {
  std::set<std::string, std::less<>> origins{std::string(kAppOrigin)};
  if (!config.dev_server_url.empty()) {
    // Trailing slashes are cut from a copy, since an origin is written without them: a URL ending
    // in "8080//" is stored ending in "8080".
    std::string origin = config.dev_server_url;
    while (origin.ends_with('/')) origin.pop_back();
    origins.insert(origin);
  }
  return origins;
}

AppConfig build_app_config(bool automation_requested) {
  return AppConfig{
      .product_name = build::kProductName,
      .version = build::kAppVersion,
      .identifier = build::kAppIdentifier,
      .data_dir = app_data_dir(build::kAppIdentifier, process_env()),
      .startup_windows = {main_window_options()},
      .frontend_files = assets::embedded_frontend_files(),
      .dev_server_url = build::kDevServerUrl,
      .permissions = bridge::PermissionSet::program_default(),
      .bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                       "icons/icon.icns", "icons/icon.ico"},
      .default_window_icon = default_window_icon(),
      .automation = automation_requested,
  };
}

}  // namespace plumora::app
