// The bridge's one error type; its JSON form {code, message} is what the page's promise
// rejects with.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "config/result.hpp"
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
using Outcome = Result<T, PluginError>;

}  // namespace brevino::placard
