// EmbeddedAssets, the compiled-in asset table offered to the shell.
#pragma once

#include <memory>
#include <span>

#include "app/embedded_assets_table.hpp"
#include "config/asset_source.hpp"

namespace brevino::app {

// Exact-match lookup by binary search over the sorted table: no allocation.
const AssetEntry* find_asset_entry(std::span<const AssetEntry> entries, std::string_view key);

class EmbeddedAssets final : public config::AssetSource {
 public:
  EmbeddedAssets(std::span<const AssetEntry> entries, std::span<const std::string_view> script_hashes,
                 std::span<const PageHashEntry> pages)
      : entries_(entries), script_hashes_(script_hashes), pages_(pages) {}

  std::optional<config::AssetBytes> get(std::string_view key) const override;
  std::span<const std::string_view> global_script_hashes() const override { return script_hashes_; }
  std::span<const std::string_view> page_script_hashes(std::string_view key) const override;
  std::span<const AssetEntry> entries() const { return entries_; }

 private:
  std::span<const AssetEntry> entries_;
  std::span<const std::string_view> script_hashes_;
  std::span<const PageHashEntry> pages_;
};

// The table generated from dist/ at build time.
std::unique_ptr<EmbeddedAssets> make_embedded_assets();

}  // namespace brevino::app
