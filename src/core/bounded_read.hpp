#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace plumora {

// Reads a whole file, but never more than `limit` + 1 bytes: a caller that gets more than
// `limit` knows the file is too large without having held all of it. Fails with the system's
// error text ("No such file or directory", "Is a directory", ...).
Result<std::string> read_file_at_most(const std::filesystem::path& path, std::size_t limit);

}  // namespace plumora
