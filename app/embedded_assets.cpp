/*
 * Serves compiled-in assets and per-page script hashes by exact key, using binary searches over
 * sorted spans produced at build time. EmbeddedAssets only holds spans into the generated tables
 * and allocates nothing per lookup. `get` returns the compressed bytes with their decompressed
 * size.
 */
#include "app/embedded_assets.hpp"

#include <algorithm>

namespace brevino::app {

// lower_bound finds the first entry whose key is not less than `key`; the equality test then
// rejects near misses. Example: with keys "/a.js" and "/index.html", a search for "/b.css" lands
// on "/index.html", which is unequal, so the result is null.
const AssetEntry* find_asset_entry(std::span<const AssetEntry> entries, std::string_view key) {
  const auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                   [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  return it != entries.end() && it->key == key ? &*it : nullptr;
}

std::optional<config::AssetBytes> EmbeddedAssets::get(std::string_view key) const {
  const AssetEntry* e = find_asset_entry(entries_, key);
  if (!e) return std::nullopt;
  return config::AssetBytes{{e->data, e->size}, e->plain_size};
}

// A page without an entry yields an empty span, not an error.
std::span<const std::string_view> EmbeddedAssets::page_script_hashes(std::string_view key) const {
  const auto it = std::lower_bound(pages_.begin(), pages_.end(), key,
                                   [](const PageHashEntry& e, std::string_view k) { return e.key < k; });
  if (it != pages_.end() && it->key == key) return it->hashes;
  return {};
}

std::unique_ptr<EmbeddedAssets> make_embedded_assets() {
  return std::make_unique<EmbeddedAssets>(generated::asset_entries(), generated::global_script_hashes(),
                                          generated::page_hashes());
}

}  // namespace brevino::app
