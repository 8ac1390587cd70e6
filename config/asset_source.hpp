// The shell's asset-source interface: get an asset by key, the global
// script hashes, the hashes of one page. Implemented by the embedded asset table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace brevino::config {

struct AssetBytes {
  std::span<const std::uint8_t> compressed;  // brotli (RFC 7932)
  std::size_t plain_size = 0;                // size after decompression
};

class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // Exact-match lookup; no allocation.
  virtual std::optional<AssetBytes> get(std::string_view key) const = 0;
  // "'sha256-<base64>'" of every script asset: the main module first.
  virtual std::span<const std::string_view> global_script_hashes() const = 0;
  // Hashes of one HTML page's inline scripts (empty when none or not a page).
  virtual std::span<const std::string_view> page_script_hashes(std::string_view key) const = 0;
};

}  // namespace brevino::config
