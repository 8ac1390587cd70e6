/*
 * Decides whether a URL may be opened. check_open_url refuses empty, over-long or
 * non-printable-ASCII addresses, then needs a scheme from url_scheme, a non-empty remainder and,
 * for http(s), a host after "//". Only then is the scope consulted: deny entries first, so a deny
 * beats any allow, and the URL passes only when an allow entry's url glob matches. Every refusal
 * is built by refuse.
 */
#include "shell/plugins/url_scope.hpp"

#include <string>

namespace brevino::shell::plugins {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

Error refuse(std::string_view url, std::string_view why) {
  // Only the first 200 bytes go into the message, with "..." when cut, so an 8 KiB address does
  // not flood the error.
  std::string shown(url.substr(0, 200));
  if (url.size() > shown.size()) shown += "...";
  return make_error("Not allowed to open url " + shown + ": " + std::string(why));
}

// A scope entry matches when its "url" glob does; entries without one match nothing.
bool entry_matches(const config::ScopeEntry& entry, std::string_view url) {
  const auto it = entry.fields.find("url");
  if (it == entry.fields.end()) return false;
  // The glob is compiled on every check; a pattern that does not compile matches nothing.
  auto pattern = config::GlobPattern::compile(it->second);
  return pattern && pattern->matches(url);
}

}  // namespace

std::string_view url_scheme(std::string_view url) {
  // Example: "mailto:x" gives "mailto"; "1http:x" gives empty (first character not a letter); "ab"
  // with no colon gives empty.
  if (url.empty() || !is_alpha(url[0])) return {};
  for (std::size_t i = 1; i < url.size(); ++i) {
    const char c = url[i];
    if (c == ':') return url.substr(0, i);
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return {};
}

Status check_open_url(std::string_view url, const config::Scope* scope) {
  if (url.empty()) return refuse(url, "the address is empty");
  if (url.size() > kMaxUrlBytes) return refuse(url, "the address is too long");
  // Serialised URLs are printable ASCII; anything else would reach the handler's
  // command line or be read differently by it.
  for (char c : url) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7f) return refuse(url, "the address has a space, a control or a non-ASCII character");
  }
  const std::string_view scheme = url_scheme(url);
  if (scheme.empty()) return refuse(url, "the address has no scheme");
  // The text after the colon; "https:" alone leaves it empty and is refused.
  const std::string_view rest = url.substr(scheme.size() + 1);
  if (rest.empty()) return refuse(url, "the address is malformed");
  if (scheme == "http" || scheme == "https") {
    if (!rest.starts_with("//")) return refuse(url, "the address is malformed");
    const std::string_view authority = rest.substr(2, rest.substr(2).find_first_of("/?#"));
    const std::string_view host =
        authority.substr(authority.find('@') == std::string_view::npos ? 0 : authority.rfind('@') + 1);
    if (host.empty() || host.front() == ':') return refuse(url, "the address has no host");
  }
  if (!scope) return refuse(url, "no scope allows it");
  for (const auto& entry : scope->deny)
    if (entry_matches(entry, url)) return refuse(url, "the scope denies it");
  for (const auto& entry : scope->allow)
    if (entry_matches(entry, url)) return ok_status();
  return refuse(url, "it matches no allowed address of the opener's scope");
}

}  // namespace brevino::shell::plugins
