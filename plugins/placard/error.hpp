// The bridge's one error type; its JSON form {code, message} is what the page's promise
// rejects with.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "plugins/placard/models.hpp"

namespace brevino::placard {

struct PluginError {
  enum class Kind {
    NotInitialized,
    InvalidConfiguration,
    InvalidArgument,
    AdNotReady,
    ConsentRequired,
    LoadFailed,
    ShowFailed,
    UnsupportedPlatform,
    Native,
  } kind;
  std::string text;  // what the variant carries (the platform name for UnsupportedPlatform)

  std::string_view code() const;
  std::string message() const;
};

OrderedJson serialize_error(const PluginError& e);

// A value or a PluginError.
template <typename T>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : v_(std::in_place_index<0>, std::move(value)) {}            // NOLINT: implicit by design
  Outcome(PluginError error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const { return std::get<0>(v_); }
  const T& operator*() const { return value(); }
  const T* operator->() const { return &value(); }
  const PluginError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, PluginError> v_;
};

}  // namespace brevino::placard
