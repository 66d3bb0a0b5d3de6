#pragma once

#include <string_view>

namespace plumora {

// Pages of the application are served from "plumora://app/<path>".
inline constexpr std::string_view kAppScheme = "plumora";
inline constexpr std::string_view kAppOrigin = "plumora://app";

}  // namespace plumora
