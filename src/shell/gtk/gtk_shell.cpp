#include "shell/gtk/gtk_shell.hpp"

#include <algorithm>

#include "core/app_scheme.hpp"
#include "core/data_dir.hpp"
#include "core/startup_marks.hpp"
#include "core/text.hpp"
#include "shell/gtk/automation.hpp"
#include "shell/gtk/graphics_startup.hpp"
#include "shell/gtk/gtk_app_window.hpp"
#include "shell/gtk/menu_builder.hpp"
#include "shell/gtk/pointer.hpp"
#include "shell/gtk/scheme_handler.hpp"
#include "shell/gtk/window_actions.hpp"
#include "shell/gtk/window_shortcuts.hpp"

namespace plumora::shell::gtk {

GtkShell::GtkShell(GtkShellOptions options) : options_(std::move(options)) {}

GtkShell::~GtkShell() {
  if (release_source_ != 0) g_source_remove(release_source_);
  windows_.clear();
  closed_windows_.clear();
}

Window* GtkShell::find_window(std::string_view label) {
  for (auto& window : windows_) {
    if (window->label() == label && !window->is_closed()) return window.get();
  }
  return nullptr;
}

std::vector<Window*> GtkShell::windows() {
  std::vector<Window*> list;
  for (auto& window : windows_) {
    if (!window->is_closed()) list.push_back(window.get());
  }
  return list;
}

Result<Window*> GtkShell::create_window(const WindowOptions& options) {
  if (find_window(options.label) != nullptr) {
    return fail(concat("a window with label `", options.label, "` already exists"));
  }
  auto created = GtkAppWindow::create(*this, options);
  if (!created) return std::unexpected(created.error());
  GtkAppWindow* window = created->get();
  windows_.push_back(std::move(*created));
  observer_->on_window_created(*window);
  // A window that no service has shown yet is shown now, as its options ask.
  if (options.visible && !window->is_closed() &&
      !gtk_widget_get_visible(GTK_WIDGET(window->gtk_window()))) {
    gtk_widget_show(GTK_WIDGET(window->gtk_window()));
    if (options.focused) {
      gtk_window_present_with_time(window->gtk_window(), gtk_get_current_event_time());
    }
  }
  return window;
}

std::vector<Monitor> GtkShell::monitors() const {
  std::vector<Monitor> list;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return list;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    GdkRectangle work{};
    gdk_monitor_get_workarea(monitor, &work);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    const auto physical = [scale](const GdkRectangle& r) {
      return PhysicalRect{{r.x * scale, r.y * scale},
                          {static_cast<std::uint32_t>(std::max(r.width, 0) * scale),
                           static_cast<std::uint32_t>(std::max(r.height, 0) * scale)}};
    };
    list.push_back(Monitor{
        .rect = physical(area),
        .scale_factor = static_cast<double>(scale),
        .work_area = physical(work),
    });
  }
  // The primary monitor first.
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display); primary != nullptr) {
    for (int i = 0; i < count; ++i) {
      if (gdk_display_get_monitor(display, i) == primary && i > 0) {
        std::rotate(list.begin(), list.begin() + i, list.begin() + i + 1);
      }
    }
  }
  return list;
}

std::optional<PhysicalPosition> GtkShell::cursor_position() const {
  GdkDisplay* display = gdk_display_get_default();
  const auto spot = pointer_on_screen(display);
  if (!spot) return std::nullopt;
  // GDK answers in logical pixels; the monitor under the pointer gives the scale.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, spot->x, spot->y);
  const int scale = monitor != nullptr ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
  return PhysicalPosition{spot->x * scale, spot->y * scale};
}

Result<void> GtkShell::set_menu(const MenuBar& menu) {
  auto model = build_menu_model(GTK_APPLICATION(app_.get()), menu,
                                [this](std::string_view id) { observer_->on_menu_item(id); });
  if (!model) return std::unexpected(model.error());
  menu_model_ = std::move(*model);
  gtk_application_set_menubar(GTK_APPLICATION(app_.get()), G_MENU_MODEL(menu_model_.get()));
  for (auto& window : windows_) window->set_menu_model(G_MENU_MODEL(menu_model_.get()));
  return {};
}

void GtkShell::exit(int status) {
  exit_status_ = status;
  if (app_) g_application_quit(G_APPLICATION(app_.get()));
}

void GtkShell::post_to_main(std::function<void()> task) {
  // Swapped, not moved: no copy of the task stays with the calling thread, so whatever it holds
  // is released on the main thread.
  auto boxed = std::make_unique<std::function<void()>>();
  boxed->swap(task);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed.release(),
      +[](gpointer data) {
        std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data));
      });
}

void GtkShell::set_theme_preference(ThemePreference preference) {
  theme_preference_ = preference;
  if (chrome_) chrome_->set_preference(preference);
}

std::string GtkShell::page_url(std::string_view page) const {
  if (!options_.dev_server_url.empty()) {
    std::string base = options_.dev_server_url;
    while (base.ends_with('/')) base.pop_back();
    return concat(base, "/", page);
  }
  return concat(kAppOrigin, "/", page);
}

std::string GtkShell::origin_of(std::string_view uri) const {
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return std::string(uri);
  const auto path_start = uri.find('/', scheme_end + 3);
  return std::string(uri.substr(0, path_start));
}

bool GtkShell::is_app_url(std::string_view uri) const {
  const auto matches = [&](std::string_view origin) {
    return uri.starts_with(origin) && uri.size() > origin.size() && uri[origin.size()] == '/';
  };
  if (matches(kAppOrigin)) return true;
  if (options_.dev_server_url.empty()) return false;
  std::string dev = options_.dev_server_url;
  while (dev.ends_with('/')) dev.pop_back();
  return matches(dev);
}

void GtkShell::window_destroyed(GtkAppWindow* window) {
  // Windows that belonged to it stand on their own now.
  for (auto& other : windows_) {
    if (gtk_window_get_transient_for(other->gtk_window()) == window->gtk_window()) {
      gtk_window_set_transient_for(other->gtk_window(), nullptr);
    }
  }
  // The window's object stays alive until its GTK window is destroyed (its page may still be
  // unloading) and the signal that destroyed it has returned: see release_closed_windows.
  auto it = std::ranges::find_if(windows_, [&](const auto& held) { return held.get() == window; });
  if (it != windows_.end()) {
    closed_windows_.push_back(std::move(*it));
    windows_.erase(it);
  }
}

// A closed window's object outlives its GTK window only until the signal that destroyed it has
// returned: a settings window opened and closed again and again must not pile up.
void GtkShell::release_closed_windows() {
  if (release_source_ != 0) return;
  release_source_ = g_idle_add(
      +[](gpointer data) -> gboolean {
        auto* shell = static_cast<GtkShell*>(data);
        shell->release_source_ = 0;
        std::erase_if(shell->closed_windows_,
                      [](const auto& window) { return window->is_destroyed(); });
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkShell::create_web_context() {
  GObjectPtr<WebKitWebsiteDataManager> data;
  if (options_.data_dir) {
    const auto base = (*options_.data_dir / kWebDataFolderName).string();
    const auto cache = (*options_.data_dir / kWebCacheFolderName).string();
    data = adopt(webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                                 "base-cache-directory", cache.c_str(), nullptr));
  } else {
    data = adopt(webkit_website_data_manager_new_ephemeral());
  }
  context_ = adopt(webkit_web_context_new_with_website_data_manager(data.get()));
  register_app_scheme(context_.get(), options_.pages);
  if (options_.automation) {
    enable_automation(context_.get(), options_.product_name, options_.version,
                      [this]() -> WebKitWebView* {
                        auto* main = static_cast<GtkAppWindow*>(find_window("main"));
                        return main != nullptr ? main->web_view() : nullptr;
                      });
  }
}

void GtkShell::on_startup(GApplication* app, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  mark_startup("toolkit started");
  gdk_set_program_class(shell->options_.app_id.c_str());
  if (shell->options_.default_icon.size() == 32 * 32 * 4) {
    GBytesPtr bytes(
        g_bytes_new(shell->options_.default_icon.data(), shell->options_.default_icon.size()));
    auto icon =
        adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4));
    gtk_window_set_default_icon(icon.get());
  }
  g_set_application_name(shell->options_.product_name.c_str());
  // The appearance is settled before the web context and the first window exist, so both start
  // in it. The desktop's preference matters at once only while the theme follows it.
  shell->chrome_ =
      std::make_unique<ChromeTheme>(gtk_settings_get_default(), shell->theme_preference_, [shell] {
        for (auto& window : shell->windows_) window->apply_page_background();
      });
  shell->color_scheme_ = std::make_unique<ColorSchemeFollower>(
      [shell](bool dark) { shell->chrome_->set_desktop_dark(dark); },
      shell->theme_preference_ == ThemePreference::kSystem);
  install_window_shortcuts(GTK_APPLICATION(app));
  // Without the GL stack the engine needs, no web context is made and the run ends.
  mark_startup("graphics check started");
  if (!prepare_graphics()) {
    shell->graphics_refused_ = true;
    return;
  }
  mark_startup("graphics checked");
  shell->create_web_context();
  mark_startup("web context created");
}

void GtkShell::on_activate(GApplication*, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  if (shell->graphics_refused_) return;
  if (shell->activated_) {
    // A second launch: the running instance brings its windows forward.
    present_all_windows(GTK_APPLICATION(shell->app_.get()));
    return;
  }
  shell->activated_ = true;
  shell->observer_->on_ready();
}

void GtkShell::on_shutdown(GApplication*, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  if (shell->activated_) shell->observer_->on_exit();
}

Result<int> GtkShell::run(ShellObserver& observer) {
  observer_ = &observer;
  // Every window of the process (the settings window too) carries the application identifier
  // as its instance and class name (WM_CLASS), which is also the desktop entry's name and
  // StartupWMClass: task bars group the windows under the installed icon whatever name the
  // program was started by. GTK's start-up derives the class from this name, capitalised; the
  // class is set again once it has run.
  g_set_prgname(options_.app_id.c_str());
  app_ = adopt(gtk_application_new(options_.app_id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  GApplication* app = G_APPLICATION(app_.get());
  g_signal_connect(app, "startup", G_CALLBACK(on_startup), this);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), this);
  g_signal_connect(app, "shutdown", G_CALLBACK(on_shutdown), this);

  // Without a session bus there is no single-instance check: run as an ordinary process.
  GError* raw_error = nullptr;
  if (!g_application_register(app, nullptr, &raw_error)) {
    GErrorPtr error(raw_error);
    g_application_set_flags(app, G_APPLICATION_NON_UNIQUE);
    raw_error = nullptr;
    if (!g_application_register(app, nullptr, &raw_error)) {
      GErrorPtr again(raw_error);
      // start-up adds "error while running application: " in front.
      return fail(concat("the application could not be registered: ",
                         again ? again->message : "no reason given"));
    }
  }
  if (graphics_refused_) return 1;
  const int status = g_application_run(app, 0, nullptr);
  windows_.clear();
  closed_windows_.clear();
  return exit_status_.value_or(status);
}

}  // namespace plumora::shell::gtk
