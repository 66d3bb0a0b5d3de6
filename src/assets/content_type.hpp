#pragma once

#include <string_view>

namespace plumora::assets {

// The content type served for a front-end file, chosen by its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace plumora::assets
