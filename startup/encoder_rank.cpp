/*
 * Builds the value of GST_PLUGIN_FEATURE_RANK that demotes x264enc, and finds whether the openh264
 * plugin file lies in GStreamer's plugin folders. plugin_folders turns the path variables into a
 * folder list, openh264_in checks that list, and its answer decides whether encoder_rank_value
 * changes the current value.
 */
#include "startup/encoder_rank.hpp"

#include <sys/stat.h>

namespace brevino::app {

namespace {

// Whether a comma-separated rank list names the feature (as "name" or "name:RANK").
bool names_feature(std::string_view list, std::string_view feature) {
  while (!list.empty()) {
    const auto comma = list.find(',');
    auto entry = list.substr(0, comma);
    // Only the text before a colon is the name, trimmed of spaces, so " x264enc:MAX " matches
    // x264enc.
    entry = entry.substr(0, entry.find(':'));
    while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
    while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
    if (entry == feature) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// Appends rather than replaces, and skips empty parts: "a::b:" adds "a" and "b".
void split_into(std::vector<std::string>& out, std::string_view list) {
  while (true) {
    const auto colon = list.find(':');
    if (const auto part = list.substr(0, colon); !part.empty()) out.emplace_back(part);
    if (colon == std::string_view::npos) return;
    list.remove_prefix(colon + 1);
  }
}

}  // namespace

std::optional<std::string> encoder_rank_value(std::optional<std::string_view> current, bool openh264_present) {
  if (!openh264_present) return std::nullopt;
  // An unset or empty value gets the rule alone.
  if (!current || current->empty()) return std::string(kEncoderRankRule);
  if (names_feature(*current, "x264enc") || names_feature(*current, "openh264enc")) return std::nullopt;
  // Example: "foo:PRIMARY" becomes "x264enc:NONE,foo:PRIMARY".
  return std::string(kEncoderRankRule) + "," + std::string(*current);
}

std::vector<std::string> plugin_folders(std::optional<std::string_view> path,
                                        std::optional<std::string_view> system_path, std::string_view system_default) {
  std::vector<std::string> out;
  if (path) split_into(out, *path);
  // A set system path, even an empty one, replaces the default, and an empty one adds no folder at
  // all.
  if (system_path)
    split_into(out, *system_path);
  else
    out.emplace_back(system_default);
  return out;
}

bool openh264_in(const std::vector<std::string>& folders) {
  struct stat st {};
  for (const auto& folder : folders)
    if (::stat((folder + "/libgstopenh264.so").c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  return false;
}

}  // namespace brevino::app
