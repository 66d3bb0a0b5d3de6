#pragma once

#include "shell/link_activation.hpp"

namespace plumora::opener {

// A link goes to the desktop's default handler instead of navigating the page when it is a
// primary-button click without Command (Super) or Option (Alt), the link targets "_blank" or
// Control or Shift is held, and its scheme is http, https, mailto or tel.
bool opens_externally(const shell::LinkActivation& link);

// True for URLs whose scheme the opener hands to the desktop: http, https, mailto, tel.
bool has_openable_scheme(std::string_view url);

}  // namespace plumora::opener
