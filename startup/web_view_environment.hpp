// What the start sets in its own environment for its web view, whose processes inherit it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevino::app {

struct EnvironmentSetting {
  const char* name;
  std::string value;
};

// A variable's value in the environment, or none when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string_view>(const char* name)>;

// WEBKIT_DISABLE_DMABUF_RENDERER "1" and JSC_useGenerationalGC "0" when not set at all (a set
// value, even empty, is kept), then GST_PLUGIN_FEATURE_RANK with the H.264 encoder rule
// (encoder_rank.hpp). Only what changes is listed.
std::vector<EnvironmentSetting> web_view_environment(const EnvironmentLookup& lookup, bool openh264_present);

}  // namespace brevino::app
