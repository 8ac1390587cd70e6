// Names for temporary files: short and of a fixed length, so that a name beside a target
// near the length limit still fits, and random, so that another writer's is not taken.
#pragma once

#include <string>
#include <string_view>

namespace brevino::shell {

// `prefix`, 16 random hex digits, `suffix`.
std::string temp_name(std::string_view prefix, std::string_view suffix);

}  // namespace brevino::shell
