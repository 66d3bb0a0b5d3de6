#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace plumora::shell::gtk {

// Lets WebKitWebDriver drive the application's views (test builds started with --automation).
// A new driver session is given the main window's view, found by `main_view`.
void enable_automation(WebKitWebContext* context, const std::string& name,
                       const std::string& version, std::function<WebKitWebView*()> main_view);

}  // namespace plumora::shell::gtk
