#include "shell/gtk/color_scheme.hpp"

#include <optional>
#include <string_view>

namespace plumora::shell::gtk {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
constexpr guint32 kPreferDark = 1;

// The desktop's light/dark preference as the portal reports it ("color-scheme": 0 no
// preference, 1 dark, 2 light). Older portals wrap the value of Read in a further variant.
// Anything else is no answer.
std::optional<bool> portal_prefers_dark(GVariant* value) {
  if (value == nullptr) return std::nullopt;
  GVariantPtr current(g_variant_ref(value));
  while (g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT)) {
    current.reset(g_variant_get_variant(current.get()));
  }
  if (!g_variant_is_of_type(current.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return g_variant_get_uint32(current.get()) == kPreferDark;
}

}  // namespace

ColorSchemeFollower::ColorSchemeFollower(GtkSettings* settings) : settings_(settings) {
  GError* raw_error = nullptr;
  bus_ = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  GErrorPtr error(raw_error);
  if (!bus_ || settings_ == nullptr) return;

  // Only the portal's own signals count: the subscription names it as the sender.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kAppearance,
      G_DBUS_SIGNAL_FLAGS_NONE, &ColorSchemeFollower::on_setting_changed, this, nullptr);

  cancellable_ = adopt(g_cancellable_new());
  g_dbus_connection_call(bus_.get(), kPortalName, kPortalPath, kSettingsInterface, "Read",
                         g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                         &ColorSchemeFollower::on_read, this);
}

ColorSchemeFollower::~ColorSchemeFollower() {
  if (cancellable_) g_cancellable_cancel(cancellable_.get());
  if (bus_ && subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

void ColorSchemeFollower::on_read(GObject* source, GAsyncResult* result, gpointer self) {
  GError* raw_error = nullptr;
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
  GErrorPtr error(raw_error);
  // A cancelled read may arrive after its follower is gone: touch nothing then.
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* follower = static_cast<ColorSchemeFollower*>(self);
  if (!reply || follower->changed_) return;  // no portal, or no such setting: leave GTK alone
  GVariantPtr value(g_variant_get_child_value(reply.get(), 0));
  if (auto dark = portal_prefers_dark(value.get())) follower->apply(*dark);
}

void ColorSchemeFollower::on_setting_changed(GDBusConnection*, const gchar*, const gchar*,
                                             const gchar*, const gchar*, GVariant* parameters,
                                             gpointer self) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* group = nullptr;
  const gchar* key = nullptr;
  GVariant* raw_value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &group, &key, &raw_value);
  GVariantPtr value(raw_value);
  if (std::string_view(group) != kAppearance || std::string_view(key) != kColorScheme) return;
  auto* follower = static_cast<ColorSchemeFollower*>(self);
  follower->changed_ = true;
  if (auto dark = portal_prefers_dark(value.get())) follower->apply(*dark);
}

void ColorSchemeFollower::apply(bool dark) {
  gboolean current = FALSE;
  g_object_get(settings_, "gtk-application-prefer-dark-theme", &current, nullptr);
  if (static_cast<bool>(current) == dark) return;
  g_object_set(settings_, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

}  // namespace plumora::shell::gtk
