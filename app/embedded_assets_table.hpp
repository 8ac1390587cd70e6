// The shape of the asset table that tools/embed generates at build time
// (build/app/generated/embedded_assets_data.cpp).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace brevino::app {

struct AssetEntry {
  std::string_view key;       // "/" + path relative to dist
  const unsigned char* data;  // brotli-compressed bytes
  std::size_t size;           // compressed size
  std::size_t plain_size;     // size after decompression
};

struct PageHashEntry {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

namespace generated {
// Sorted by key (bytewise ascending), unique.
std::span<const AssetEntry> asset_entries();
// Main module (the one index.html references) first, then the other scripts by key.
std::span<const std::string_view> global_script_hashes();
// One entry per HTML asset, sorted by key.
std::span<const PageHashEntry> page_hashes();
}  // namespace generated

}  // namespace brevino::app
