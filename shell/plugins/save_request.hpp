// The arguments of the save dialog: {options: {defaultPath?, filters?: [{name,
// extensions}], title?}}. Pure parsing, so that bad input is refused before any window
// opens.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/result.hpp"
#include "shell/ipc/ipc_types.hpp"

namespace brevino::shell::plugins {

struct SaveFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for any file
};

struct SaveDialogRequest {
  std::optional<std::string> title;
  std::optional<std::string> default_path;  // a file name, or a path whose folder to start in
  std::vector<SaveFilter> filters;
};

Result<SaveDialogRequest> parse_save_args(const Json& args);

// The path that is written for a chosen `path`: a file name without an extension gets
// the one the request's first filter names ("take" -> "take.mp4", "take." -> "take.mp4");
// a name that has one ("a.webm", "a.MP4") and a request without a concrete extension
// leave it as it is. Applying it twice gives what applying it once gives.
std::string with_default_extension(const std::string& path, const SaveDialogRequest& request);

}  // namespace brevino::shell::plugins
