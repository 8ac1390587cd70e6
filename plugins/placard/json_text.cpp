/*
 * Reads JSON text through nlohmann's SAX parser into a DOM. DomBuilder keeps a stack of pointers
 * to the open containers and places each value into the innermost one. When a key repeats within
 * one object, it is noted under the address of that object's map. JsonView later looks up an
 * object's notes by the same address.
 */
#include "plugins/placard/json_text.hpp"

#include <algorithm>
#include <utility>

namespace brevino::placard {
namespace {

// Builds the DOM from the parser's events and notes a key that its object already has.
class DomBuilder final : public nlohmann::json_sax<Json> {
 public:
  // Holds the result: the root value, the notes on repeated keys, and the values that repeated
  // keys displaced.
  ReadText out;
  bool too_deep = false;

  bool null() override { return add(Json(nullptr)); }
  bool boolean(bool v) override { return add(Json(v)); }
  bool number_integer(number_integer_t v) override { return add(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return add(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return add(Json(v)); }
  bool string(string_t& v) override { return add(Json(std::move(v))); }
  bool binary(binary_t& v) override { return add(Json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    Json& object = *stack_.back();
    // The check runs before the new value is placed. Example: {"a":1,"a":2,"a":3} notes "a" once,
    // because of the find below.
    if (object.contains(k)) {
      // The map's address serves as the key, since it stays the same when the Json holding it is
      // moved.
      auto& keys = out.repeated[&object.get_ref<const Json::object_t&>()];
      if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
    }
    key_ = std::move(k);
    return true;
  }
  // Returning false stops the parse, and sax_parse then reports failure.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // Only the innermost container changes while its children are read, so the pointers
  // to the outer ones stay valid.
  Json* place(Json v) {
    if (stack_.empty()) {
      out.value = std::move(v);
      return &out.value;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    // operator[] creates a null slot for a new key. A displaced non-null value is moved into
    // `replaced`, so its map's memory is not reused while notes may still point at it.
    Json& slot = parent[key_];
    if (!slot.is_null()) out.replaced.push_back(std::move(slot));
    slot = std::move(v);
    return &slot;
  }
  bool add(Json v) {
    place(std::move(v));
    return true;
  }
  bool open(Json v) {
    // Depth is the number of open containers: 128 nested levels are accepted, and opening a 129th
    // is refused.
    if (stack_.size() >= kMaxTextDepth) {
      too_deep = true;
      return false;
    }
    // The pointer to the new container stays valid, because only the innermost container grows
    // while its children are read.
    stack_.push_back(place(std::move(v)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  std::vector<Json*> stack_;
  std::string key_;
};

// A shared empty list, so repeated_keys can return a reference on every path.
const std::vector<std::string> kNoKeys;

}  // namespace

Result<ReadText> read_json_text(std::string_view text) {
  DomBuilder builder;
  // Strict mode makes trailing non-whitespace after the first value a failure; comments are not
  // accepted.
  const bool ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false);
  // Checked first because a refusal on depth also makes `ok` false, and the more precise message
  // should win.
  if (builder.too_deep) return make_error("nested more than 128 levels deep");
  if (!ok) return make_error("not a single JSON value");
  return std::move(builder.out);
}

const std::vector<std::string>& JsonView::repeated_keys() const {
  // A view built without notes, or one holding a non-object, has no repeated keys.
  if (!repeated_ || !value_->is_object()) return kNoKeys;
  const auto it = repeated_->find(&value_->get_ref<const Json::object_t&>());
  return it == repeated_->end() ? kNoKeys : it->second;
}

}  // namespace brevino::placard
