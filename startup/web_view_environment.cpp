#include "startup/web_view_environment.hpp"

#include "startup/encoder_rank.hpp"

namespace brevino::app {

std::vector<EnvironmentSetting> web_view_environment(const EnvironmentLookup& lookup, bool openh264_present) {
  // The page's live script heap is small (about 22 MB) and the program plays for hours. With the
  // generational collector, objects that live a few seconds (sounding voices, a frame's drawing
  // state) are promoted and then wait, with the native memory behind them, for a rare full
  // collection: the web process grew several MB a minute in looped playback. Whole collections
  // of this heap take about 25 ms, mostly concurrent, about once a minute.
  std::vector<EnvironmentSetting> out;
  for (const auto& [name, value] : {std::pair{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}, {"JSC_useGenerationalGC", "0"}})
    if (!lookup(name)) out.push_back({name, value});
  if (auto rank = encoder_rank_value(lookup("GST_PLUGIN_FEATURE_RANK"), openh264_present))
    out.push_back({"GST_PLUGIN_FEATURE_RANK", std::move(*rank)});
  return out;
}

}  // namespace brevino::app
