#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/gtk/chrome_theme.hpp"
#include "shell/gtk/color_scheme.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/page_source.hpp"
#include "shell/shell.hpp"

namespace plumora::shell::gtk {

class GtkAppWindow;

struct GtkShellOptions {
  std::string app_id;
  std::string product_name;
  std::string version;
  PageSource pages;                               // what the app scheme serves
  std::string dev_server_url;                     // empty: pages come from the app scheme
  std::optional<std::filesystem::path> data_dir;  // the web view's persistent data lives below
  std::span<const std::uint8_t> default_icon;     // 32 × 32 RGBA
  bool automation = false;
};

// The window shell on GTK 3 and WebKitGTK: a GtkApplication (single instance), one shared web
// context serving the app scheme, and one GtkAppWindow per label.
class GtkShell final : public ShellBackend {
 public:
  explicit GtkShell(GtkShellOptions options);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // Shell
  Window* find_window(std::string_view label) override;
  std::vector<Window*> windows() override;
  Result<Window*> create_window(const WindowOptions& options) override;
  std::vector<Monitor> monitors() const override;
  std::optional<PhysicalPosition> cursor_position() const override;
  Result<void> set_menu(const MenuBar& menu) override;
  void exit(int status) override;
  void post_to_main(std::function<void()> task) override;
  void set_theme_preference(ThemePreference preference) override;

  // ShellBackend
  Result<int> run(ShellObserver& observer) override;

  // For the windows.
  ShellObserver& observer() { return *observer_; }
  WebKitWebContext* web_context() { return context_.get(); }
  const GtkShellOptions& options() const { return options_; }
  std::string page_url(std::string_view page) const;
  bool is_app_url(std::string_view uri) const;
  std::string origin_of(std::string_view uri) const;
  GMenuModel* menu_model() { return menu_model_ ? G_MENU_MODEL(menu_model_.get()) : nullptr; }
  // The app's appearance; null before the toolkit has started.
  const ChromeTheme* chrome() const { return chrome_.get(); }
  void window_destroyed(GtkAppWindow* window);
  // Frees, soon, the closed windows whose GTK window is gone.
  void release_closed_windows();

 private:
  static void on_startup(GApplication* app, gpointer self);
  static void on_activate(GApplication* app, gpointer self);
  static void on_shutdown(GApplication* app, gpointer self);
  void create_web_context();

  GtkShellOptions options_;
  ShellObserver* observer_ = nullptr;
  GObjectPtr<GtkApplication> app_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<GMenu> menu_model_;
  std::vector<std::unique_ptr<GtkAppWindow>> windows_;
  std::vector<std::unique_ptr<GtkAppWindow>> closed_windows_;
  guint release_source_ = 0;
  std::optional<int> exit_status_;
  bool activated_ = false;
  bool graphics_refused_ = false;  // the engine could not draw: no window is made
  ThemePreference theme_preference_ = ThemePreference::kSystem;
  std::unique_ptr<ChromeTheme> chrome_;
  std::unique_ptr<ColorSchemeFollower> color_scheme_;  // reports to chrome_
};

}  // namespace plumora::shell::gtk
