// Semantic version (major.minor.patch[-pre-release][+build]) as the package information parses it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/result.hpp"

namespace brevino::config {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;     // text after "-", empty when none
  std::string build_metadata;  // text after "+", empty when none

  bool operator==(const SemVer&) const = default;
  std::string to_string() const;
};

// Splits at "." into major, minor and patch, decimal numbers without a leading zero;
// a "-" starts the pre-release part and a "+" the build metadata (each a dot-separated
// list of non-empty [0-9A-Za-z-] identifiers; numeric pre-release identifiers have no
// leading zero).
Result<SemVer> parse_semver(std::string_view text);

}  // namespace brevino::config
