/*
 * Turns a menu tree into a GMenu and registers the actions its items name on the application.
 * Custom items share one action and differ by their string target, which reaches the callback as
 * the id; system items get one action per kind, added on first use. Each successful call makes a
 * new GMenu and replaces the custom action, so activations go to the latest callback, while system
 * actions already on the application stay.
 */
#include "shell/gtk/menu_builder.hpp"

#include <memory>

#include "core/text.hpp"
#include "shell/gtk/window_actions.hpp"

namespace plumora::shell::gtk {

namespace {

constexpr const char* kCustomAction = "menu-item";

const char* system_action_name(SystemAction action) {
  switch (action) {
    case SystemAction::kHide:
      return "hide-all";
    case SystemAction::kShowAll:
      return "show-all";
    case SystemAction::kMinimize:
      return "minimize";
    case SystemAction::kZoom:
      return "zoom";
    case SystemAction::kFullscreen:
      return "toggle-fullscreen";
  }
  return "";
}

struct ActionData {
  GtkApplication* app;
  SystemAction action;
};

void add_system_action(GtkApplication* app, SystemAction action) {
  const char* name = system_action_name(action);
  // A kind used twice, or a menu built again, finds its action here and keeps the one already
  // connected.
  if (g_action_map_lookup_action(G_ACTION_MAP(app), name) != nullptr) return;
  auto simple = adopt(g_simple_action_new(name, nullptr));
  auto data = std::make_unique<ActionData>(ActionData{app, action});
  // The connection owns the data from release() on; its destroy callback below takes it back into
  // a temporary unique_ptr, which deletes it at once.
  g_signal_connect_data(
      simple.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer pointer) {
        const auto* info = static_cast<ActionData*>(pointer);
        run_window_action(info->app, info->action);
      }),
      data.release(),
      +[](gpointer pointer, GClosure*) {
        std::unique_ptr<ActionData>(static_cast<ActionData*>(pointer));
      },
      GConnectFlags(0));
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(simple.get()));
}

void set_accelerator(GtkApplication* app, const std::string& detailed,
                     const std::optional<std::string>& accelerator) {
  if (!accelerator) return;
  // GTK expects a null-terminated list and replaces the action's former keys with it, so the last
  // accelerator set for a name holds.
  const char* accels[] = {accelerator->c_str(), nullptr};
  gtk_application_set_accels_for_action(app, detailed.c_str(), accels);
}

}  // namespace

Result<GObjectPtr<GMenu>> build_menu_model(GtkApplication* app, const MenuBar& menu,
                                           std::function<void(std::string_view id)> activate) {
  if (app == nullptr) return fail("The application is not running.");

  // One action with a string target serves every custom item.
  g_action_map_remove_action(G_ACTION_MAP(app), kCustomAction);
  auto custom = adopt(g_simple_action_new(kCustomAction, G_VARIANT_TYPE_STRING));
  auto handler = std::make_unique<std::function<void(std::string_view)>>(std::move(activate));
  g_signal_connect_data(
      custom.get(), "activate",
      G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer pointer) {
        (*static_cast<std::function<void(std::string_view)>*>(pointer))(
            g_variant_get_string(parameter, nullptr));
      }),
      handler.release(),
      +[](gpointer pointer, GClosure*) {
        std::unique_ptr<std::function<void(std::string_view)>>(
            static_cast<std::function<void(std::string_view)>*>(pointer));
      },
      GConnectFlags(0));
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(custom.get()));

  auto bar = adopt(g_menu_new());
  for (const auto& submenu : menu.menus) {
    auto items = adopt(g_menu_new());
    auto section = adopt(g_menu_new());
    // Separators become section borders. An empty section is dropped, so A, separator, separator,
    // B yields two sections, and a leading or trailing separator adds nothing.
    const auto flush_section = [&] {
      if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
        g_menu_append_section(items.get(), nullptr, G_MENU_MODEL(section.get()));
      }
      section = adopt(g_menu_new());
    };
    for (const auto& entry : submenu.entries) {
      if (std::holds_alternative<Separator>(entry)) {
        flush_section();
      } else if (const auto* item = std::get_if<CustomItem>(&entry)) {
        auto menu_item = adopt(g_menu_item_new(item->label.c_str(), nullptr));
        g_menu_item_set_action_and_target_value(menu_item.get(),
                                                concat("app.", kCustomAction).c_str(),
                                                g_variant_new_string(item->id.c_str()));
        if (item->accelerator) {
          g_menu_item_set_attribute(menu_item.get(), "accel", "s", item->accelerator->c_str());
        }
        g_menu_append_item(section.get(), menu_item.get());
        // The item above took over the floating variant it was given, so the name needs a target
        // of its own. With id "open" the result is app.menu-item::open, which ties the key to this
        // id although the action is shared.
        GVariantPtr target(g_variant_ref_sink(g_variant_new_string(item->id.c_str())));
        auto detailed = take_string(
            g_action_print_detailed_name(concat("app.", kCustomAction).c_str(), target.get()));
        set_accelerator(app, detailed, item->accelerator);
      } else if (const auto* system = std::get_if<SystemItem>(&entry)) {
        add_system_action(app, system->action);
        const std::string action = concat("app.", system_action_name(system->action));
        g_menu_append(section.get(), system->label.c_str(), action.c_str());
        set_accelerator(app, action, system->accelerator);
      }
    }
    // The last group has no separator after it; without this flush its items would be missing from
    // the submenu.
    flush_section();
    g_menu_append_submenu(bar.get(), submenu.title.c_str(), G_MENU_MODEL(items.get()));
  }
  return bar;
}

}  // namespace plumora::shell::gtk
