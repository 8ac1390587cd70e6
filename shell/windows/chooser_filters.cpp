/*
 * Builds file-chooser filters from an accept list. Each entry is trimmed and lower-cased; a
 * leading dot makes it an extension turned into a glob that ignores case, an entry with a slash is
 * taken as a MIME type, and anything else, or anything with unusual characters, is dropped. Usable
 * entries feed one filter, without duplicates, named after them, followed by an "All files"
 * filter.
 */
#include "shell/windows/chooser_filters.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

namespace brevino::shell {
namespace {

std::string trimmed_lower(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  std::string out = text.substr(first, last - first + 1);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Letters, digits and a few marks: nothing a glob pattern or a MIME type reads specially.
bool plain(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '+' || c == '.';
  });
}

// The toolkit matches patterns case-sensitively: each letter matches both cases.
std::optional<std::string> extension_pattern(const std::string& entry) {
  // The dot is dropped; "." alone leaves an empty extension, which plain refuses.
  const std::string_view ext = std::string_view(entry).substr(1);
  if (!plain(ext)) return std::nullopt;
  std::string pattern = "*.";
  for (char c : ext) {
    if (std::isalpha(static_cast<unsigned char>(c)))
      pattern.append({'[', c, static_cast<char>(std::toupper(static_cast<unsigned char>(c))), ']'});
    else
      pattern += c;
  }
  return pattern;
}

bool mime_type(const std::string& entry) {
  const auto slash = entry.find('/');
  if (slash == std::string::npos) return false;
  const std::string_view type = std::string_view(entry).substr(0, slash);
  const std::string_view subtype = std::string_view(entry).substr(slash + 1);
  return plain(type) && (subtype == "*" || plain(subtype));
}

void add_once(std::vector<std::string>& list, std::string value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
}

}  // namespace

std::vector<ChooserFilter> chooser_filters(const std::vector<std::string>& accept) {
  ChooserFilter chosen;
  std::vector<std::string> shown;
  for (const auto& raw : accept) {
    const std::string entry = trimmed_lower(raw);
    if (entry.starts_with('.')) {
      if (auto pattern = extension_pattern(entry)) {
        // The name shows the entry as "*.ext" while the filter holds the pattern that ignores
        // case.
        add_once(shown, "*" + entry);
        add_once(chosen.patterns, std::move(*pattern));
      }
    } else if (mime_type(entry)) {
      add_once(shown, entry);
      add_once(chosen.mime_types, entry);
    }
  }
  if (shown.empty()) return {};
  // Example: accept {".MP4", " video/webm"} gives the name "*.mp4, video/webm".
  for (std::size_t i = 0; i < shown.size(); ++i) chosen.name += (i ? ", " : "") + shown[i];
  // The second filter's "*" pattern lets the user switch the first one off.
  return {std::move(chosen), ChooserFilter{"All files", {"*"}, {}}};
}

}  // namespace brevino::shell
