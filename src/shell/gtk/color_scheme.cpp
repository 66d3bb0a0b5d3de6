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
// How long the start waits for the desktop's answer before it shows windows without it.
constexpr int kFirstReadTimeoutMs = 3000;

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

ColorSchemeFollower::ColorSchemeFollower(std::function<void(bool dark)> changed,
                                         bool wait_for_first)
    : changed_(std::move(changed)) {
  GError* raw_error = nullptr;
  bus_ = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  GErrorPtr error(raw_error);
  if (!bus_) return;

  // Only the portal's own signals count: the subscription names it as the sender.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kAppearance,
      G_DBUS_SIGNAL_FLAGS_NONE, &ColorSchemeFollower::on_setting_changed, this, nullptr);

  if (wait_for_first) {
    // A portal that is not running yet is started by the bus first, which may take a while.
    raw_error = nullptr;
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus_.get(), kPortalName, kPortalPath, kSettingsInterface, "Read",
        g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, kFirstReadTimeoutMs, nullptr, &raw_error));
    GErrorPtr read_error(raw_error);
    take_read_reply(reply.get());
    return;
  }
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
  static_cast<ColorSchemeFollower*>(self)->take_read_reply(reply.get());
}

void ColorSchemeFollower::take_read_reply(GVariant* reply) {
  if (reply == nullptr || signalled_) return;  // no portal, or no such setting
  GVariantPtr value(g_variant_get_child_value(reply, 0));
  if (auto dark = portal_prefers_dark(value.get())) changed_(*dark);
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
  follower->signalled_ = true;
  if (auto dark = portal_prefers_dark(value.get())) follower->changed_(*dark);
}

}  // namespace plumora::shell::gtk
