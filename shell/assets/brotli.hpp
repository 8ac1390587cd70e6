// Decompression of one embedded asset (done on every request: no cache).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "config/result.hpp"

namespace brevino::shell {

Result<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed, std::size_t plain_size);

}  // namespace brevino::shell
