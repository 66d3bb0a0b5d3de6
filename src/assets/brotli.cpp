/*
 * Decompresses a whole Brotli buffer in one call, into a string sized beforehand.
 */
#include "assets/brotli.hpp"

#include <brotli/decode.h>

namespace plumora::assets {

Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed,
                                      std::size_t decoded_size) {
  std::string out(decoded_size, '\0');
  std::size_t out_size = decoded_size;
  const auto status = BrotliDecoderDecompress(compressed.size(), compressed.data(), &out_size,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  // `out_size` went in as the capacity and comes back as the bytes written, so a shorter result is
  // refused too.
  if (status != BROTLI_DECODER_RESULT_SUCCESS || out_size != decoded_size) {
    return fail("The embedded file could not be decompressed.");
  }
  return out;
}

}  // namespace plumora::assets
