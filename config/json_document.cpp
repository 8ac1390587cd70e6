#include "config/json_document.hpp"

#include <algorithm>
#include <unordered_set>

namespace brevino::config {
namespace {

// One open object or array. Most objects hold a key or two, so their keys are a list
// searched in turn; an object with many keys (a page may send one) moves them to a set.
struct Level {
  static constexpr std::size_t kListedKeys = 16;
  bool object = false;
  std::string key;  // the key of the member being read
  std::vector<std::string> listed;
  std::unordered_set<std::string> hashed;

  // False when the object had the key already.
  bool add(const std::string& k) {
    if (hashed.empty()) {
      if (std::find(listed.begin(), listed.end(), k) != listed.end()) return false;
      if (listed.size() < kListedKeys) {
        listed.push_back(k);
        return true;
      }
      hashed.insert(std::make_move_iterator(listed.begin()), std::make_move_iterator(listed.end()));
      listed.clear();
    }
    return hashed.insert(k).second;
  }
};

}  // namespace

Result<JsonReading> read_json_document(std::string_view text) {
  using nlohmann::json;
  std::vector<Level> open;
  std::vector<std::string> repeated_at;
  const json::parser_callback_t track = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        open.emplace_back().object = event == json::parse_event_t::object_start;
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!open.empty()) open.pop_back();
        break;
      case json::parse_event_t::key: {
        if (open.empty()) break;
        const auto& key = parsed.get_ref<const std::string&>();
        open.back().key = key;
        if (open.back().add(key) || !repeated_at.empty()) break;
        for (const auto& level : open)
          if (level.object) repeated_at.push_back(level.key);
        break;
      }
      default: break;
    }
    return true;
  };
  json doc = json::parse(text.begin(), text.end(), track, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return make_error("not valid JSON");
  return JsonReading{std::move(doc), std::move(repeated_at)};
}

Result<nlohmann::json> parse_json_document(std::string_view text) {
  auto reading = read_json_document(text);
  if (!reading) return reading.error();
  if (!reading->repeated_at.empty())
    return make_error("the key \"" + reading->repeated_at.back() + "\" is repeated in one object");
  return std::move(reading->value);
}

}  // namespace brevino::config
