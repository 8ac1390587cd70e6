/*
 * Turns a text document's bytes into a self-contained HTML page for the plain window.
 * document_file_name derives the name from the address, minus the build's tag. readable_document
 * picks the handling by content type: Markdown is parsed with cmark and its first heading becomes
 * the title, while plain text is escaped into a pre block. Both results go through page, which
 * wraps them in fixed styles and a restrictive policy. The code is pure string work, with no GTK
 * calls.
 */
#include "shell/windows/plain_document.hpp"

#include <cmark.h>

#include <cstdlib>
#include <memory>

#include "shell/ipc/ipc_message.hpp"

namespace brevino::shell {
namespace {

// Deleters for cmark's node tree and iterator, and for the malloc'd string cmark_render_html
// returns.
struct NodeFree {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};
struct IterFree {
  void operator()(cmark_iter* i) const { cmark_iter_free(i); }
};
struct CFree {
  void operator()(char* p) const { std::free(p); }
};

// Escapes the characters that matter in element text and double-quoted attributes, reserving a
// sixteenth more space for the entities.
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The plain text of the first heading, its inline marks dropped.
std::string first_heading(cmark_node* root) {
  std::unique_ptr<cmark_iter, IterFree> iter(cmark_iter_new(root));
  cmark_node* heading = nullptr;
  std::string text;
  // The iterator enters and exits each container. Once the heading is entered, only its
  // descendants come up until its exit, so emphasis or links inside contribute through their text
  // children.
  for (cmark_event_type ev; (ev = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
    cmark_node* node = cmark_iter_get_node(iter.get());
    const cmark_node_type type = cmark_node_get_type(node);
    if (!heading) {
      if (ev == CMARK_EVENT_ENTER && type == CMARK_NODE_HEADING) heading = node;
      continue;
    }
    if (node == heading) break;  // its exit
    if (ev != CMARK_EVENT_ENTER) continue;
    if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE) text += cmark_node_get_literal(node);
    if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK) text += ' ';
  }
  return text;
}

// The page's look (its stylesheet's body font and theme colours), so the document reads
// as part of the player; the policy lets nothing but this style in.
std::string page(const std::string& title, const std::string& body) {
  return "<!doctype html><html><head><meta charset=\"utf-8\">"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
         "<title>" +
         escape_html(title) +
         "</title><style>"
         ":root{color-scheme:dark}"
         "html{background:#121110;color:#f1ece4;font:14px/1.4 system-ui,-apple-system,'Segoe UI',sans-serif}"
         "body{margin:0;padding:16px 20px 24px;overflow-wrap:anywhere}"
         "h1{font-size:20px}h2{font-size:17px}h3{font-size:15px}"
         "h1,h2,h3{font-weight:650;margin:1.1em 0 .5em}body>:first-child{margin-top:0}"
         "pre,code{font:inherit}"
         "pre{white-space:pre-wrap;margin:0 0 1em;padding:12px 14px;background:#1c1a18;"
         "border:1px solid #34302b;border-radius:8px}"
         "a{color:inherit}"
         "</style></head><body>" +
         body + "</body></html>";
}

}  // namespace

std::string document_file_name(std::string_view uri) {
  // A data: address carries its content in place of a path, so it names no file and the caller's
  // fallback title is used.
  if (uri.starts_with("data:")) return {};
  const auto end = uri.find_first_of("?#");
  std::string_view path = uri.substr(0, end);
  const auto slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::string name = percent_decode(path);
  // "name-XXXXXXXX.ext": the tag the build gives each asset's name.
  const auto dot = name.rfind('.');
  const auto stem_end = dot == std::string::npos ? name.size() : dot;
  // For "LICENSE-GhYafaEx.txt", stem_end is 16 and name[7] is '-'. The eight characters after it
  // all qualify, so 9 characters are erased, leaving "LICENSE.txt". The "> 9" test keeps at least
  // one character before the hyphen.
  if (stem_end > 9 && name[stem_end - 9] == '-') {
    bool tag = true;
    for (std::size_t i = stem_end - 8; i < stem_end; ++i) {
      const char c = name[i];
      tag = tag && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-');
    }
    if (tag) name.erase(stem_end - 9, 9);
  }
  return name;
}

std::optional<ReadableDocument> readable_document(std::string_view uri, std::string_view content_type,
                                                  std::string_view text, std::string_view fallback_title) {
  // Media type with its parameters dropped, trailing spaces removed and letters lowercased, so
  // "Text/Markdown; charset=utf-8" matches "text/markdown".
  std::string type(content_type.substr(0, content_type.find(';')));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  for (char& c : type) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::string name = document_file_name(uri);
  if (name.empty()) name = fallback_title;
  if (type == "text/markdown") {
    // The default options render safely: raw HTML is left out, and so are links to
    // scripts (javascript:, vbscript:, file: and most data: addresses).
    std::unique_ptr<cmark_node, NodeFree> root(cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT));
    // A failure to parse or render gives no document, and the caller then lets the web view load
    // the address itself.
    if (!root) return std::nullopt;
    std::string heading = first_heading(root.get());
    std::unique_ptr<char, CFree> html(cmark_render_html(root.get(), CMARK_OPT_DEFAULT));
    if (!html) return std::nullopt;
    const std::string title = heading.empty() ? name : heading;
    return ReadableDocument{title, page(title, html.get())};
  }
  // Plain text keeps its line breaks inside pre, which the styles wrap; its title is always the
  // file name or the fallback.
  if (type == "text/plain") return ReadableDocument{name, page(name, "<pre>" + escape_html(text) + "</pre>")};
  return std::nullopt;
}

}  // namespace brevino::shell
