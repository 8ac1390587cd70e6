/*
 * Parses semantic version text into a SemVer and writes it back out. parse_semver peels the text
 * from the right. It first takes everything after the first '+' as build metadata, then everything
 * after the first '-' of what remains as pre-release, and checks each part with check_identifiers.
 * Last, it splits the core at two dots and reads each number with parse_number. to_string rebuilds
 * the text, adding a part only when it is non-empty.
 */
#include "config/semver.hpp"

#include <limits>

namespace brevino::config {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

// "0" is accepted but "01" is refused. The overflow test runs before value * 10 + digit, so the
// uint64 never wraps; 18446744073709551615 is the largest value accepted.
Result<std::uint64_t> parse_number(std::string_view part, std::string_view what) {
  if (part.empty()) return make_error("invalid semantic version: empty " + std::string(what));
  if (part.size() > 1 && part[0] == '0')
    return make_error("invalid semantic version: leading zero in " + std::string(what));
  std::uint64_t value = 0;
  for (char c : part) {
    if (!is_digit(c)) return make_error("invalid semantic version: unexpected character in " + std::string(what));
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      return make_error("invalid semantic version: " + std::string(what) + " too large");
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated non-empty identifiers; numeric pre-release identifiers lack leading zeros.
Status check_identifiers(std::string_view text, bool pre_release) {
  const std::string what = pre_release ? "pre-release" : "build metadata";
  if (text.empty()) return make_error("invalid semantic version: empty " + what);
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view id = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    if (id.empty()) return make_error("invalid semantic version: empty identifier in " + what);
    bool numeric = true;
    for (char c : id) {
      if (!is_ident_char(c)) return make_error("invalid semantic version: unexpected character in " + what);
      numeric = numeric && is_digit(c);
    }
    // Leading zeros count only for all-digit pre-release identifiers. Build metadata may hold
    // "007", and a pre-release identifier such as "0a" is not numeric, so it passes.
    if (pre_release && numeric && id.size() > 1 && id[0] == '0')
      return make_error("invalid semantic version: leading zero in pre-release");
    // The last identifier has no dot after it, so the loop ends only after that identifier is
    // checked; a trailing dot leaves an empty identifier, which is refused.
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return ok_status();
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // '+' is searched first, so a '-' inside the build metadata, as in "1.0.0+build-7", is not taken
  // as the start of a pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    const auto build = core.substr(plus + 1);
    if (auto st = check_identifiers(build, false); !st) return st.error();
    v.build_metadata = std::string(build);
    core = core.substr(0, plus);
  }
  // The first '-' of the remaining core starts the pre-release, so "1.0.0-rc-1" has the
  // pre-release "rc-1".
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    const auto pre = core.substr(dash + 1);
    if (auto st = check_identifiers(pre, true); !st) return st.error();
    v.pre_release = std::string(pre);
    core = core.substr(0, dash);
  }
  const auto dot1 = core.find('.');
  if (dot1 == std::string_view::npos) return make_error("invalid semantic version: expected major.minor.patch");
  const auto dot2 = core.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return make_error("invalid semantic version: expected major.minor.patch");
  auto major = parse_number(core.substr(0, dot1), "major");
  if (!major) return major.error();
  auto minor = parse_number(core.substr(dot1 + 1, dot2 - dot1 - 1), "minor");
  if (!minor) return minor.error();
  auto patch = parse_number(core.substr(dot2 + 1), "patch");
  if (!patch) return patch.error();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

// Parsing refuses leading zeros and empty parts, so for any value parse_semver returned, this
// gives back exactly the text it was parsed from.
std::string SemVer::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) s += "-" + pre_release;
  if (!build_metadata.empty()) s += "+" + build_metadata;
  return s;
}

}  // namespace brevino::config
