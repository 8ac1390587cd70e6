// Shows files in the desktop's file manager: org.freedesktop.FileManager1.ShowItems on
// the session bus. Blocks until the file manager answers (at most 10 s); call it off the
// main thread.
#pragma once

#include <string>
#include <vector>

#include "config/result.hpp"

namespace brevino::shell::plugins {

// `paths` are absolute paths of things that exist (the caller checked).
Status show_in_file_manager(const std::vector<std::string>& paths);

}  // namespace brevino::shell::plugins
