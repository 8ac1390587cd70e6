#include "shell/plugins/save_request.hpp"

namespace brevino::shell::plugins {
namespace {

constexpr std::size_t kMaxText = 4096;
constexpr std::size_t kMaxFilters = 64;

Error invalid(const std::string& what) { return make_error("invalid args `options` for command `save`: " + what); }

Result<std::optional<std::string>> optional_text(const Json& obj, const char* key) {
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return invalid(std::string("`") + key + "` must be a string");
  auto s = it->get<std::string>();
  if (s.size() > kMaxText || s.find('\0') != std::string::npos)
    return invalid(std::string("`") + key + "` is not usable");
  return std::optional<std::string>(std::move(s));
}

// Extensions become "*.<ext>" patterns; the pattern characters of their own are refused.
bool usable_extension(const std::string& e) {
  if (e.empty() || e.size() > 64) return false;
  if (e == "*") return true;
  return e.find_first_of("/*?[]\\") == std::string::npos && e.front() != '.';
}

}  // namespace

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
  if (filters == options->end() || filters->is_null()) return out;
  if (!filters->is_array() || filters->size() > kMaxFilters) return invalid("`filters` must be a short array");
  for (const auto& f : *filters) {
    if (!f.is_object()) return invalid("each filter must be an object");
    const auto name = f.find("name");
    const auto exts = f.find("extensions");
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
