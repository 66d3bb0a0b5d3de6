#pragma once

#include <string_view>

#include "core/result.hpp"

namespace plumora::shell {

// Hands a URL to the desktop's default handler for its scheme. Never runs a shell.
class Opener {
 public:
  virtual ~Opener() = default;
  virtual Result<void> open_url(std::string_view url) = 0;
};

}  // namespace plumora::shell
