// Which H.264 encoder the web view's GStreamer takes for a video take.
//
// The web view picks the first H.264 encoder of rank above none, and builds x264enc with a
// key frame every 15 frames and a one-frame rate buffer that no page setting reaches: a
// take gets two key frames a second and blocky frames at a screen recording's rate.
// openh264enc, from the same plugin set, follows the page's key frames and holds quality
// at that rate; so x264enc is given rank none for GStreamer's choice whenever openh264enc
// is there, through GST_PLUGIN_FEATURE_RANK, which the web processes inherit.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevino::app {

inline constexpr std::string_view kEncoderRankRule = "x264enc:NONE";

// The variable's new value, or none to leave it as it is: the rule goes before what is set,
// so a later entry of the user's wins, and a value that already ranks either encoder is the
// user's choice and is kept. Without openh264enc nothing changes.
std::optional<std::string> encoder_rank_value(std::optional<std::string_view> current, bool openh264_present);

// The folders GStreamer loads plugins from: GST_PLUGIN_PATH_1_0 (else GST_PLUGIN_PATH), then
// GST_PLUGIN_SYSTEM_PATH_1_0 (else GST_PLUGIN_SYSTEM_PATH, else the system's own folder).
std::vector<std::string> plugin_folders(std::optional<std::string_view> path,
                                        std::optional<std::string_view> system_path, std::string_view system_default);

// Whether the openh264 plugin's file is in one of the folders.
bool openh264_in(const std::vector<std::string>& folders);

}  // namespace brevino::app
