// Writes a whole file or nothing: the bytes go to a temporary file in the same folder,
// are flushed to the disk, and only then take the target's name. A failure at any step
// removes the temporary file and leaves an existing target as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "config/result.hpp"

namespace brevino::shell::plugins {

// `path` is absolute. The bytes are written straight from `bytes`, never copied.
// Errors name the path and the system's reason ("the folder ... does not exist", ...).
Status write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes);

// The same with the contents of the file open as `source`, which must hold exactly `size`
// bytes (they go through descriptors only, never into memory). A source without a name on
// the target's file system is linked in as the temporary file (it then becomes the
// target, so it must not be written again); any other is copied by the kernel.
Status write_file_atomically(const std::string& path, int source, std::size_t size);

// When the program ends before its writes do: every write under way stops at its next
// step and removes its temporary file, and later writes fail at once. A temporary file
// whose write is stuck in the system (a disk that does not answer) is removed here.
void abandon_writes();

// For tests: writes may run again.
void allow_writes_again();

}  // namespace brevino::shell::plugins
