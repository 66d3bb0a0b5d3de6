#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace plumora::shell {

// A page file as the application's own scheme serves it.
struct ServedPage {
  std::string body;
  std::string content_type;
};

// Answers a request path of the application's scheme ("/index.html", query included) with its
// file; anything it does not hold is an error (the scheme answers 404).
using PageSource = std::function<Result<ServedPage>(std::string_view request_path)>;

}  // namespace plumora::shell
