#include "shell/gtk/chrome_theme.hpp"

namespace plumora::shell::gtk {

namespace {

constexpr const char* kWindowClass = "plumora-window";
// The pages' `--config-bg` in each appearance.
constexpr GdkRGBA kDarkBackground{0x11 / 255.0, 0x11 / 255.0, 0x11 / 255.0, 1.0};
constexpr GdkRGBA kLightBackground{1.0, 1.0, 1.0, 1.0};
constexpr const char* kDarkCss = "window.plumora-window { background-color: #111111; }";
constexpr const char* kLightCss = "window.plumora-window { background-color: #ffffff; }";

}  // namespace

ChromeTheme::ChromeTheme(GtkSettings* settings, ThemePreference preference,
                         std::function<void()> changed)
    : settings_(settings),
      preference_(preference),
      provider_(adopt(gtk_css_provider_new())),
      changed_(std::move(changed)) {
  // Until the desktop says otherwise, its preference is what GTK's own settings hold.
  if (settings_ != nullptr) {
    gboolean prefer_dark = FALSE;
    g_object_get(settings_, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
    desktop_dark_ = prefer_dark != FALSE;
  }
  if (GdkScreen* screen = gdk_screen_get_default(); screen != nullptr) {
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider_.get()),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  apply();
}

ChromeTheme::~ChromeTheme() {
  if (GdkScreen* screen = gdk_screen_get_default(); screen != nullptr) {
    gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider_.get()));
  }
}

void ChromeTheme::set_preference(ThemePreference preference) {
  preference_ = preference;
  apply();
}

void ChromeTheme::set_desktop_dark(bool dark) {
  desktop_dark_ = dark;
  apply();
}

bool ChromeTheme::dark() const {
  switch (preference_) {
    case ThemePreference::kDark:
      return true;
    case ThemePreference::kLight:
      return false;
    case ThemePreference::kSystem:
      break;
  }
  return desktop_dark_;
}

GdkRGBA ChromeTheme::page_background() const {
  return dark() ? kDarkBackground : kLightBackground;
}

void ChromeTheme::style_window(GtkWidget* window) {
  gtk_style_context_add_class(gtk_widget_get_style_context(window), kWindowClass);
}

void ChromeTheme::set_native_background(GtkWidget* window, const GdkRGBA& colour) {
  GdkWindow* native = gtk_widget_get_window(window);
  if (native == nullptr) return;
  // A window with an alpha channel (any Wayland window, an X window under a compositing manager)
  // reaches past its visible frame into the margin where GTK draws its shadow, and GDK clears
  // the whole of it with this colour before every paint: an opaque colour there would be a band
  // around the frame. Such a window stays clear; its visible area gets the colour from the
  // window's style (drawn inside the frame only) in the same paint. An opaque X window has no
  // margin, and its own background is what the X server shows before the first paint.
  const bool has_margin = gdk_visual_get_depth(gdk_window_get_visual(native)) == 32 ||
                          gdk_screen_is_composited(gdk_window_get_screen(native));
  constexpr GdkRGBA kClear{0, 0, 0, 0};
  // Deprecated for drawing, which GTK does itself; it is still what sets the X window's own
  // background, and nothing else does.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(native, has_margin ? &kClear : &colour);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void ChromeTheme::apply() {
  const bool now_dark = dark();
  if (applied_ == now_dark) return;
  applied_ = now_dark;
  gtk_css_provider_load_from_data(provider_.get(), now_dark ? kDarkCss : kLightCss, -1, nullptr);
  if (settings_ != nullptr) {
    g_object_set(settings_, "gtk-application-prefer-dark-theme", now_dark ? TRUE : FALSE, nullptr);
  }
  if (changed_) changed_();
}

}  // namespace plumora::shell::gtk
