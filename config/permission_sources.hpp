// The JSON texts of the permission manifests and of the window's capability, compiled in
// from config/permissions/.
#pragma once

#include <array>
#include <string_view>

namespace brevino::config {

struct ManifestSource {
  std::string_view name;
  std::string_view json;
};

extern const std::array<ManifestSource, 14> kManifestSources;
extern const std::string_view kMainCapabilitySource;

}  // namespace brevino::config
