/*
 * A single forward scan re-serialises HTML. Text, comments and "<!", "<?" and "</" tags are copied
 * verbatim. Each start tag is rewritten with its name and attribute names lowercased, and every
 * value is double-quoted. The bodies of script and style elements are copied raw up to their
 * closing tag, and each script's src or non-empty inline body is recorded on the page.
 */
#include "html.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace brevino::embed {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// For these element names a trailing "/" is dropped when the tag is rewritten.
bool is_void(std::string_view name) {
  static constexpr std::array<std::string_view, 14> kVoid = {
      "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr"};
  return std::find(kVoid.begin(), kVoid.end(), name) != kVoid.end();
}

// Finds `needle` case-insensitively from `from`.
std::size_t find_ci(std::string_view hay, std::string_view needle, std::size_t from) {
  // Only the haystack is lowercased, so the needle must already be lower case. The "</script" and
  // "</style" needles passed in meet this.
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
    bool eq = true;
    for (std::size_t j = 0; j < needle.size() && eq; ++j)
      eq = std::tolower(static_cast<unsigned char>(hay[i + j])) == needle[j];
    if (eq) return i;
  }
  return std::string_view::npos;
}

// Values are always written inside double quotes, so only '"' needs escaping; '&', '<' and '\''
// pass through unchanged.
std::string quote_value(std::string_view v) {
  std::string out;
  for (char c : v) out += c == '"' ? std::string("&quot;") : std::string(1, c);
  return out;
}

}  // namespace

HtmlPage reserialise_html(std::string_view in) {
  HtmlPage page;
  std::string& out = page.text;
  std::size_t i = 0;
  while (i < in.size()) {
    if (in[i] != '<') {
      out += in[i++];
      continue;
    }
    if (in.substr(i, 4) == "<!--") {
      const auto end = in.find("-->", i + 4);
      // An unterminated comment runs to the end of the input.
      const auto stop = end == std::string_view::npos ? in.size() : end + 3;
      out.append(in.substr(i, stop - i));
      i = stop;
      continue;
    }
    // Declarations, processing instructions and end tags are copied up to their first '>' without
    // being parsed.
    if (i + 1 < in.size() && (in[i + 1] == '!' || in[i + 1] == '?' || in[i + 1] == '/')) {
      const auto end = in.find('>', i);
      const auto stop = end == std::string_view::npos ? in.size() : end + 1;
      out.append(in.substr(i, stop - i));
      i = stop;
      continue;
    }
    // A '<' that is last in the input or not followed by a letter, as in "a < b", is treated as
    // text.
    if (i + 1 >= in.size() || !std::isalpha(static_cast<unsigned char>(in[i + 1]))) {
      out += in[i++];
      continue;
    }
    // A start tag.
    std::size_t j = i + 1;
    while (j < in.size() && !is_space(in[j]) && in[j] != '>' && in[j] != '/') ++j;
    const std::string name = lower(in.substr(i + 1, j - i - 1));
    std::vector<std::pair<std::string, std::string>> attrs;
    bool self_closing = false;
    while (j < in.size()) {
      while (j < in.size() && is_space(in[j])) ++j;
      if (j >= in.size()) break;
      if (in[j] == '>') {
        ++j;
        break;
      }
      // A later attribute clears this flag at the "self_closing = false" step below, so "<div /
      // id=a>" is not self-closing; only a slash with no attribute after it counts.
      if (in[j] == '/') {
        self_closing = true;
        ++j;
        continue;
      }
      std::size_t k = j;
      while (k < in.size() && !is_space(in[k]) && in[k] != '=' && in[k] != '>' && in[k] != '/') ++k;
      // If the character at j is '=', the name would otherwise be empty and j would never advance.
      if (k == j) ++k;  // a stray character such as '=' at the start: take it as a name
      std::string attr = lower(in.substr(j, k - j));
      std::string value;
      std::size_t m = k;
      while (m < in.size() && is_space(in[m])) ++m;
      if (m < in.size() && in[m] == '=') {
        ++m;
        while (m < in.size() && is_space(in[m])) ++m;
        // Inside quotes, a missing closing quote makes the value run to the end of the input;
        // otherwise scanning resumes after the quote.
        if (m < in.size() && (in[m] == '"' || in[m] == '\'')) {
          const char q = in[m];
          const auto end = in.find(q, m + 1);
          const auto stop = end == std::string_view::npos ? in.size() : end;
          value = std::string(in.substr(m + 1, stop - m - 1));
          k = stop == in.size() ? stop : stop + 1;
        } else {
          // An unquoted value ends only at whitespace or '>'. In "<a href=/x/>" the value is "/x/"
          // and the tag is not self-closing.
          std::size_t e = m;
          while (e < in.size() && !is_space(in[e]) && in[e] != '>') ++e;
          value = std::string(in.substr(m, e - m));
          k = e;
        }
      }
      j = k;
      self_closing = false;
      // For a repeated attribute the first occurrence wins and later ones are dropped.
      if (std::none_of(attrs.begin(), attrs.end(), [&](const auto& a) { return a.first == attr; }))
        attrs.emplace_back(std::move(attr), std::move(value));
    }
    out += "<" + name;
    for (const auto& [n, v] : attrs) out += " " + n + "=\"" + quote_value(v) + "\"";
    if (self_closing && !is_void(name)) out += " /";
    out += ">";
    i = j;
    // Raw text continues to the first case-insensitive "</script" or "</style", or to the end of
    // the input if there is none. The closing tag itself is then copied by the end-tag branch.
    if (name == "script" || name == "style") {
      const std::string close = "</" + name;
      const auto end = find_ci(in, close, i);
      const auto stop = end == std::string_view::npos ? in.size() : end;
      const std::string_view body = in.substr(i, stop - i);
      out.append(body);
      i = stop;
      if (name == "script") {
        const auto src = std::find_if(attrs.begin(), attrs.end(), [](const auto& a) { return a.first == "src"; });
        // A script with a src is listed by its src even if it also has a body; only src-less
        // scripts with non-empty bodies count as inline.
        if (src != attrs.end()) {
          page.script_srcs.push_back(src->second);
        } else if (!body.empty()) {
          page.inline_scripts.emplace_back(body);
        }
      }
    }
  }
  return page;
}

}  // namespace brevino::embed
