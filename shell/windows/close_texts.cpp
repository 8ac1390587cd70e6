/*
 * Builds the texts of the close question: english_close_texts gives the built-in set, and
 * close_texts_from overlays each field the page's JSON names with a non-empty string of at most
 * 600 bytes, keeping the fallback for everything else.
 */
#include "shell/windows/close_texts.hpp"

#include <utility>

namespace brevino::shell {
namespace {

// Longer than any sentence of ours in any language; a page that hands more is not
// answered with a dialog that fills the screen.
constexpr std::size_t kMaxTextBytes = 600;

std::string escape_mnemonic(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    // Button labels read '_' as a mnemonic mark, so a page's '_' is doubled to show literally:
    // "a_b" becomes "a__b".
    if (c == '_') out += '_';
  }
  return out;
}

void take(const Json& page, const char* name, std::string& into, bool button) {
  const auto it = page.find(name);
  if (it == page.end() || !it->is_string()) return;
  std::string text = it->get<std::string>();
  // An empty or over-long value is skipped, so that field keeps its fallback.
  if (text.empty() || text.size() > kMaxTextBytes) return;
  into = button ? escape_mnemonic(std::move(text)) : std::move(text);
}

}  // namespace

CloseTexts english_close_texts() {
  return CloseTexts{
      "The video is not saved yet",
      "If Brevino closes now, the video is lost. It can wait until the video is saved and then close.",
      "Wait, then close",
      "Close without the video",
      "Brevino closes as soon as the video is saved\u2026",
  };
}

CloseTexts close_texts_from(std::string_view page_json, const CloseTexts& fallback) {
  CloseTexts texts = fallback;
  const Json page = Json::parse(page_json, nullptr, false);
  // Text that is not JSON, or not an object such as "null", keeps every fallback text.
  if (page.is_discarded() || !page.is_object()) return texts;
  take(page, "closeUnsaved", texts.question, false);
  take(page, "closeUnsavedDetail", texts.detail, false);
  take(page, "closeWait", texts.wait, true);
  take(page, "closeGiveUp", texts.give_up, true);
  take(page, "closeWaiting", texts.waiting, false);
  return texts;
}

}  // namespace brevino::shell
