// SHA-256 as a content-security hash source, "'sha256-<standard base64>'".
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace brevino::embed {

std::string base64(std::span<const std::uint8_t> bytes);
std::string csp_sha256_source(std::span<const std::uint8_t> bytes);  // 53 characters

}  // namespace brevino::embed
