// Choosing an item of a list by typed letters, as a GTK combo box or WebKit's own list
// does: the typed text, kept while keys follow each other within a second, picks the
// first enabled item from the current one whose label starts with it; the same letter
// typed again steps on to the next item that starts with it. Labels and text are compared
// as given: the caller folds their case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevino::shell {

struct TypeAheadItem {
  std::string label;  // case-folded
  bool enabled = true;
};

class TypeAhead {
 public:
  static constexpr std::uint32_t kPauseMs = 1000;  // a longer pause starts a new search

  // One typed character (case-folded UTF-8) at `time_ms`, with the list's current item:
  // the item to make current, or none when no item matches.
  std::optional<std::size_t> type(std::string_view character, std::uint32_t time_ms,
                                  const std::vector<TypeAheadItem>& items, std::optional<std::size_t> current);

  bool searching() const { return !text_.empty(); }

 private:
  std::string text_;
  std::uint32_t last_ms_ = 0;
};

}  // namespace brevino::shell
