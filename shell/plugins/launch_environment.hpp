// Variables the program sets in its own environment for itself (its web view) and not for
// the programs it launches: each is remembered with the value it had before, and a launched
// program gets that value back (or the variable unset, if it had none).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/result.hpp"

namespace brevino::shell::plugins {

// A variable as a launched program is to get it: the user's value, or none to unset it.
struct LaunchVariable {
  std::string name;
  std::optional<std::string> value;

  bool operator==(const LaunchVariable&) const = default;
};

class OwnVariables {
 public:
  // `name` goes from `before` (none: unset) to `value`. A change that changes nothing is not
  // one; a name changed again keeps the value it had before its first change.
  void note(std::string_view name, std::optional<std::string_view> before, std::string_view value);

  // What a launched program's environment needs to be the user's, in the order noted.
  const std::vector<LaunchVariable>& for_launched() const { return noted_; }

 private:
  std::vector<LaunchVariable> noted_;
};

// Sets `name` to `value` in this process's environment and notes the change in the process's
// record. Error: "failed to set environment variable `NAME` to `VALUE`: <reason>".
Status set_own_variable(const char* name, const std::string& value);

// The process's record, for what the opener launches.
std::vector<LaunchVariable> own_variables_for_launched();

}  // namespace brevino::shell::plugins
