// The asset serving rules as pure functions: path -> table key, content type, policy.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/application_config.hpp"
#include "config/asset_source.hpp"
#include "config/result.hpp"

namespace brevino::shell {

struct ResolvedAsset {
  std::string key;
  config::AssetBytes bytes;
};

// `request_path` is the URL's path (a query or fragment is cut off; percent escapes are
// decoded). The path only ever becomes a table key: nothing else is consulted.
std::optional<ResolvedAsset> resolve_asset(const config::AssetSource& assets, std::string_view request_path);

// A content type from the key's extension, or from the content when the extension is
// not a known one.
std::string content_type_for(std::string_view key, std::span<const std::uint8_t> content);

bool is_html_key(std::string_view key);

// What the asset scheme serves for a path, and the one way the shell reads an asset:
// its table key, decompressed bytes and content type.
struct ServedAsset {
  std::string key;
  std::string type;
  std::vector<std::uint8_t> bytes;
};
Result<ServedAsset> read_asset(const config::AssetSource& assets, std::string_view request_path);

// The policy sent with an HTML page: the configured policy plus
// "script-src 'self' <global script hashes> <the page's inline-script hashes>".
std::string page_policy(const config::ContentSecurityPolicy& csp, const config::AssetSource& assets,
                        std::string_view page_key);

}  // namespace brevino::shell
