#pragma once

#include <webkit2/webkit2.h>

#include "shell/page_source.hpp"

namespace plumora::shell::gtk {

// Serves the application's own scheme ("plumora://app/...") from `pages`; what they do not hold
// gets a 404.
void register_app_scheme(WebKitWebContext* context, PageSource pages);

}  // namespace plumora::shell::gtk
