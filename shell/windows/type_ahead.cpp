#include "shell/windows/type_ahead.hpp"

namespace brevino::shell {
namespace {

// The typed text is one character repeated ("ooo"): the whole text is that character.
bool repeats(std::string_view text, std::string_view character) {
  if (character.empty() || text.size() % character.size() != 0) return false;
  for (std::size_t at = 0; at < text.size(); at += character.size())
    if (text.substr(at, character.size()) != character) return false;
  return true;
}

std::optional<std::size_t> first_from(const std::vector<TypeAheadItem>& items, std::size_t start,
                                      std::string_view prefix) {
  for (std::size_t n = 0; n < items.size(); ++n) {
    const std::size_t i = (start + n) % items.size();
    if (items[i].enabled && items[i].label.starts_with(prefix)) return i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> TypeAhead::type(std::string_view character, std::uint32_t time_ms,
                                           const std::vector<TypeAheadItem>& items,
                                           std::optional<std::size_t> current) {
  if (!text_.empty() && time_ms - last_ms_ > kPauseMs) text_.clear();
  last_ms_ = time_ms;
  text_.append(character);
  if (items.empty()) return std::nullopt;
  const std::size_t here = current && *current < items.size() ? *current : 0;
  // The same letter again steps on to the next item that starts with it.
  if (repeats(text_, character)) return first_from(items, current ? here + 1 : 0, character);
  return first_from(items, here, text_);
}

}  // namespace brevino::shell
