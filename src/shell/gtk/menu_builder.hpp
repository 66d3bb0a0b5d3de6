#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

#include "core/result.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/menu_model.hpp"

namespace plumora::shell::gtk {

// Turns the menu tree into a GMenu and adds the actions behind it to `app`: custom items call
// `activate` with their id; system items act on the application's windows.
Result<GObjectPtr<GMenu>> build_menu_model(GtkApplication* app, const MenuBar& menu,
                                           std::function<void(std::string_view id)> activate);

}  // namespace plumora::shell::gtk
