/*
 * Decides from the click and the URL alone whether a link leaves the application.
 */
#include "opener/link_rule.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace plumora::opener {

bool has_openable_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  std::ranges::transform(scheme, scheme.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::array<std::string_view, 4> kSchemes{"http", "https", "mailto", "tel"};
  return std::ranges::find(kSchemes, scheme) != kSchemes.end();
}

bool opens_externally(const shell::LinkActivation& link) {
  if (link.button != 1 || link.super || link.alt) return false;
  // A plain click on an ordinary link stays in the page.
  if (!link.new_window && !link.ctrl && !link.shift) return false;
  return has_openable_scheme(link.url);
}

}  // namespace plumora::opener
