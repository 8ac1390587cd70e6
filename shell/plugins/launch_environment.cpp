/*
 * Keeps, behind one process-wide mutex, the list of environment variables the process changed,
 * each with its value from before its first change.
 */
#include "shell/plugins/launch_environment.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace brevino::shell::plugins {

void OwnVariables::note(std::string_view name, std::optional<std::string_view> before, std::string_view value) {
  // A name already noted keeps its first before-value: unset, then "1", then "2" stays noted as
  // unset.
  for (const auto& v : noted_)
    if (v.name == name) return;
  if (before && *before == value) return;
  noted_.push_back({std::string(name), before ? std::optional<std::string>(*before) : std::nullopt});
}

namespace {

struct Record {
  std::mutex mutex;
  OwnVariables variables;
};

Record& record() {
  static Record r;
  return r;
}

}  // namespace

Status set_own_variable(const char* name, const std::string& value) {
  auto& r = record();
  const std::lock_guard lock(r.mutex);
  // The old value is read under the same lock as the setenv, so two calls of this function cannot
  // interleave between the read and the write.
  const char* before = std::getenv(name);
  const auto previous = before ? std::optional<std::string>(before) : std::nullopt;
  if (::setenv(name, value.c_str(), 1) != 0)
    return make_error(std::string("failed to set environment variable `") + name + "` to `" + value +
                      "`: " + std::strerror(errno));
  r.variables.note(name, previous, value);
  return ok_status();
}

std::vector<LaunchVariable> own_variables_for_launched() {
  auto& r = record();
  const std::lock_guard lock(r.mutex);
  return r.variables.for_launched();
}

}  // namespace brevino::shell::plugins
