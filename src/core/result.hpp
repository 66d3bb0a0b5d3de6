#pragma once

#include <expected>
#include <string>
#include <utility>

namespace plumora {

// Every failure in the host is a value carrying a text.
struct Error {
  std::string text;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) {
  return std::unexpected(Error{std::move(text)});
}

}  // namespace plumora
