/*
 * Decompresses one asset into a buffer sized from its recorded plain size.
 */
#include "shell/assets/brotli.hpp"

#include <brotli/decode.h>

namespace brevino::shell {

Result<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed, std::size_t plain_size) {
  std::vector<std::uint8_t> out(plain_size);
  std::size_t size = plain_size;
  const auto rc = BrotliDecoderDecompress(compressed.size(), compressed.data(), &size, out.data());
  // A size mismatch also fails, so a short output or a wrong recorded size is never returned.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || size != plain_size) return make_error("asset decompression failed");
  return out;
}

}  // namespace brevino::shell
