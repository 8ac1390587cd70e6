/*
 * Checks the save command's options from JSON into a SaveDialogRequest, refusing with an error on
 * the first field that fails, and picks a default extension for a chosen path from the request's
 * filters. Text is capped at 4096 bytes, and both the filters and each filter's extensions at 64.
 */
#include "shell/plugins/save_request.hpp"

#include <string_view>

namespace brevino::shell::plugins {
namespace {

constexpr std::size_t kMaxText = 4096;
constexpr std::size_t kMaxFilters = 64;

Error invalid(const std::string& what) { return make_error("invalid args `options` for command `save`: " + what); }

Result<std::optional<std::string>> optional_text(const Json& obj, const char* key) {
  const auto it = obj.find(key);
  // An absent or null key gives an empty optional, not an error.
  if (it == obj.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return invalid(std::string("`") + key + "` must be a string");
  auto s = it->get<std::string>();
  // A NUL byte anywhere also refuses the string.
  if (s.size() > kMaxText || s.find('\0') != std::string::npos)
    return invalid(std::string("`") + key + "` is not usable");
  return std::optional<std::string>(std::move(s));
}

// Extensions become "*.<ext>" patterns; the pattern characters of their own are refused.
bool usable_extension(const std::string& e) {
  if (e.empty() || e.size() > 64) return false;
  if (e == "*") return true;
  // "tar.gz" passes, while ".txt", "t?t" and "a/b" are refused.
  return e.find_first_of("/*?[]\\") == std::string::npos && e.front() != '.';
}

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An extension as people write them: up to eight letters and digits, at least one a
// letter, after a dot that does not begin the name; "v1.2" or "Mr. Smith" have none.
bool has_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  // A leading dot, as in ".bashrc", marks a hidden name and not an extension.
  if (dot == std::string_view::npos || dot == 0) return false;
  const auto ext = name.substr(dot + 1);
  if (ext.empty() || ext.size() > 8) return false;
  bool letter = false;
  for (char c : ext) {
    // "Mr. Smith" fails here on the space; "v1.2" gets through as "2" but has no letter.
    if (!is_ascii_alnum(c)) return false;
    letter = letter || is_ascii_alpha(c);
  }
  return letter;
}

}  // namespace

std::string with_default_extension(const std::string& path, const SaveDialogRequest& request) {
  const std::string* ext = nullptr;
  // The first filter's first extension other than "*" wins; a filter with only "*" is passed over.
  for (const auto& f : request.filters) {
    for (const auto& e : f.extensions)
      if (e != "*") {
        ext = &e;
        break;
      }
    if (ext) break;
  }
  const auto slash = path.rfind('/');
  const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  // A path ending in "/" has an empty name and comes back as it is; a non-empty name means the
  // path is non-empty for path.back() below.
  if (!ext || name.empty() || has_extension(name)) return path;
  // With a "txt" filter, "/tmp/notes" and "/tmp/notes." both become "/tmp/notes.txt".
  return path + (path.back() == '.' ? "" : ".") + *ext;
}

Result<SaveDialogRequest> parse_save_args(const Json& args) {
  if (!args.is_object()) return invalid("the arguments must be an object");
  const auto options = args.find("options");
  if (options == args.end() || !options->is_object()) return invalid("`options` must be an object");
  SaveDialogRequest out;
  auto title = optional_text(*options, "title");
  if (!title) return title.error();
  out.title = std::move(*title);
  auto path = optional_text(*options, "defaultPath");
  if (!path) return path.error();
  out.default_path = std::move(*path);
  const auto filters = options->find("filters");
  // Without filters the request is complete; a null filters key counts as none.
  if (filters == options->end() || filters->is_null()) return out;
  if (!filters->is_array() || filters->size() > kMaxFilters) return invalid("`filters` must be a short array");
  for (const auto& f : *filters) {
    if (!f.is_object()) return invalid("each filter must be an object");
    const auto name = f.find("name");
    const auto exts = f.find("extensions");
    // Filter names have the same 4096-byte cap but may be empty.
    if (name == f.end() || !name->is_string() || name->get_ref<const std::string&>().size() > kMaxText)
      return invalid("a filter's `name` must be a string");
    if (exts == f.end() || !exts->is_array() || exts->empty() || exts->size() > kMaxFilters)
      return invalid("a filter's `extensions` must be a non-empty array");
    SaveFilter filter{name->get<std::string>(), {}};
    for (const auto& e : *exts) {
      if (!e.is_string() || !usable_extension(e.get_ref<const std::string&>()))
        return invalid("a filter's extensions must be plain file extensions");
      filter.extensions.push_back(e.get<std::string>());
    }
    out.filters.push_back(std::move(filter));
  }
  return out;
}

}  // namespace brevino::shell::plugins
