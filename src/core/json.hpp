#pragma once

#include <nlohmann/json.hpp>

namespace plumora {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

}  // namespace plumora
