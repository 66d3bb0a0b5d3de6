#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "assets/frontend_files.hpp"
#include "bridge/permissions.hpp"
#include "core/app_scheme.hpp"
#include "core/result.hpp"
#include "shell/window_options.hpp"

namespace plumora::app {

// The application's fixed configuration, assembled once at start-up.
struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-domain; names the per-user data folder
  // The per-user data folder ($XDG_DATA_HOME/<identifier>); an error when there is no home.
  Result<std::filesystem::path> data_dir;
  std::vector<shell::WindowOptions> startup_windows;
  std::span<const assets::FrontendFile> frontend_files;
  std::string dev_server_url;  // empty: pages come from frontend_files
  bridge::PermissionSet permissions;
  std::vector<std::string> bundle_icons;
  std::span<const std::uint8_t> default_window_icon;  // 32 × 32 RGBA
  bool automation = false;  // WebKitWebDriver may drive the views (test builds only)
};

// The main window: label "main", index.html, 1024 × 768, overlay title bar.
shell::WindowOptions main_window_options();

// The origins whose pages may use the bridge: the app scheme, and the dev server when set.
std::set<std::string, std::less<>> bridge_origins(const AppConfig& config);

AppConfig build_app_config(bool automation_requested);

// 32 × 32 RGBA pixels of the built-in window icon.
std::span<const std::uint8_t> default_window_icon();

}  // namespace plumora::app
