#pragma once

#include <webkit2/webkit2.h>

#include <span>

#include "assets/frontend_files.hpp"

namespace plumora::shell::gtk {

// Serves the application's own scheme ("plumora://app/...") from the embedded front end.
// Only table entries are answered; anything else gets a 404.
void register_app_scheme(WebKitWebContext* context, std::span<const assets::FrontendFile> files);

}  // namespace plumora::shell::gtk
