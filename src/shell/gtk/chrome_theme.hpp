#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/theme_preference.hpp"

namespace plumora::shell::gtk {

// Makes everything the toolkit draws match the pages: the app's theme (light, dark, or the
// desktop's preference for "system") picks GTK's dark or light theme variant for every window's
// chrome, and the background colour of the windows and web views, which shows before a page
// paints and while a resized view catches up.
//
// GTK's dark preference is also what WebKitGTK answers `prefers-color-scheme` from. It is set to
// the effective appearance, not to the desktop's: with "dark" on a light desktop the pages see a
// dark scheme, so their root colours, their body class and the chrome all agree from the first
// frame; with "system" it still follows the desktop, live.
class ChromeTheme {
 public:
  // `changed` runs after the effective appearance changed (windows repaint their backgrounds).
  ChromeTheme(GtkSettings* settings, ThemePreference preference, std::function<void()> changed);
  ~ChromeTheme();
  ChromeTheme(const ChromeTheme&) = delete;
  ChromeTheme& operator=(const ChromeTheme&) = delete;

  void set_preference(ThemePreference preference);
  void set_desktop_dark(bool dark);
  bool dark() const;
  // The pages' own background colour in the effective appearance.
  GdkRGBA page_background() const;
  // Gives a window the background of the effective appearance.
  static void style_window(GtkWidget* window);
  // The colour the display server fills a realized window's newly exposed area with before the
  // toolkit paints it (growing the window shows it for a moment). A window with an alpha channel,
  // whose surface holds GTK's shadow around the frame, is kept clear instead.
  static void set_native_background(GtkWidget* window, const GdkRGBA& colour);

 private:
  void apply();

  GtkSettings* settings_;
  ThemePreference preference_;
  bool desktop_dark_ = false;
  std::optional<bool> applied_;
  GObjectPtr<GtkCssProvider> provider_;
  std::function<void()> changed_;
};

}  // namespace plumora::shell::gtk
