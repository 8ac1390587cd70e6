// What a close must not cut short: save dialogs the user has not answered yet and file
// writes under way. Counted for the whole process, from any thread.
#pragma once

#include <cstddef>

namespace brevino::shell::plugins {

enum class Unsaved { kSaveDialog, kWrite };

// Counts one piece of unsaved work of its kind for as long as it lives.
class UnsavedMark {
 public:
  explicit UnsavedMark(Unsaved kind);
  ~UnsavedMark();
  UnsavedMark(const UnsavedMark&) = delete;
  UnsavedMark& operator=(const UnsavedMark&) = delete;

 private:
  Unsaved kind_;
};

std::size_t unsaved_count(Unsaved kind);

}  // namespace brevino::shell::plugins
