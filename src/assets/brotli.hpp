#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/result.hpp"

namespace plumora::assets {

// Decodes a Brotli stream (RFC 7932) whose decoded length is known.
Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed,
                                      std::size_t decoded_size);

}  // namespace plumora::assets
