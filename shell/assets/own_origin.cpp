#include "shell/assets/own_origin.hpp"

#include "config/endpoints.hpp"

namespace brevino::shell {

bool is_own_origin(std::string_view uri) {
  if (!uri.starts_with(config::kAppOrigin)) return false;
  const auto rest = uri.substr(config::kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace brevino::shell
