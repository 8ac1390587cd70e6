// tools/embed: turns the web distribution folder into the C++ asset table.
//   brevino-embed <dist-dir> <output.cpp>
// Every file of the folder becomes an entry keyed "/" + its relative path, brotli-
// compressed on its own; HTML pages are re-serialised first (valueless attributes as
// name=""), and each script gets its "'sha256-<base64>'" hash source.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "digest.hpp"
#include "html.hpp"

namespace fs = std::filesystem;
using brevino::embed::csp_sha256_source;
using brevino::embed::reserialise_html;

namespace {

struct Asset {
  std::string key;
  std::vector<std::uint8_t> plain;
  std::vector<std::uint8_t> compressed;
};

bool ends_with(const std::string& s, std::string_view suffix) { return std::string_view(s).ends_with(suffix); }

bool read_file(const fs::path& p, std::vector<std::uint8_t>& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool compress(Asset& a) {
  BrotliEncoderMode mode = BROTLI_MODE_GENERIC;
  if (ends_with(a.key, ".html") || ends_with(a.key, ".js") || ends_with(a.key, ".css") || ends_with(a.key, ".txt") ||
      ends_with(a.key, ".json") || ends_with(a.key, ".svg"))
    mode = BROTLI_MODE_TEXT;
  else if (ends_with(a.key, ".otf") || ends_with(a.key, ".ttf") || ends_with(a.key, ".woff2"))
    mode = BROTLI_MODE_FONT;
  std::size_t size = BrotliEncoderMaxCompressedSize(a.plain.size());
  if (size == 0) size = a.plain.size() + 1024;
  a.compressed.resize(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, mode, a.plain.size(), a.plain.data(), &size, a.compressed.data()))
    return false;
  a.compressed.resize(size);
  return true;
}

// Resolves a page-relative reference ("./assets/x.js", "/assets/x.js") to a key.
std::string resolve_ref(const std::string& page_key, std::string ref) {
  if (const auto q = ref.find_first_of("?#"); q != std::string::npos) ref.resize(q);
  if (ref.starts_with("/")) return ref;
  std::string dir = page_key.substr(0, page_key.rfind('/') + 1);
  std::vector<std::string> parts;
  std::stringstream ss(dir + ref);
  std::string seg;
  while (std::getline(ss, seg, '/')) {
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(seg);
  }
  std::string key;
  for (const auto& p : parts) key += "/" + p;
  return key;
}

void write_literal(std::ostream& out, const std::vector<std::uint8_t>& bytes) {
  out << "    \"";
  std::size_t col = 0;
  for (std::uint8_t b : bytes) {
    if (col >= 96) {
      out << "\"\n    \"";
      col = 0;
    }
    if (b >= 0x20 && b < 0x7f && b != '"' && b != '\\' && b != '?') {
      out << static_cast<char>(b);
      col += 1;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", b);
      out << buf;
      col += 4;
    }
  }
  out << "\"";
}

std::string cpp_string(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: brevino-embed <dist-dir> <output.cpp>\n";
    return 2;
  }
  const fs::path dist = argv[1];
  std::error_code ec;
  if (!fs::is_directory(dist, ec)) {
    std::cerr << "brevino-embed: " << dist << " is not a directory (run `npm run build` first)\n";
    return 1;
  }
  std::vector<Asset> assets;
  for (auto it = fs::recursive_directory_iterator(dist, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    Asset a;
    a.key = fs::relative(it->path(), dist).generic_string();
    a.key.insert(a.key.begin(), '/');
    if (!read_file(it->path(), a.plain)) {
      std::cerr << "brevino-embed: cannot read " << it->path() << "\n";
      return 1;
    }
    assets.push_back(std::move(a));
  }
  if (ec) {
    std::cerr << "brevino-embed: " << ec.message() << "\n";
    return 1;
  }
  std::sort(assets.begin(), assets.end(), [](const Asset& x, const Asset& y) { return x.key < y.key; });

  std::map<std::string, std::vector<std::string>> page_hashes;
  std::vector<std::string> main_modules;  // script keys that pages reference, in page order
  for (auto& a : assets) {
    if (!ends_with(a.key, ".html")) continue;
    const auto page = reserialise_html(std::string_view(reinterpret_cast<const char*>(a.plain.data()), a.plain.size()));
    auto& hashes = page_hashes[a.key];
    for (const auto& s : page.inline_scripts)
      hashes.push_back(csp_sha256_source({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}));
    if (a.key == "/index.html") {
      for (const auto& src : page.script_srcs) main_modules.push_back(resolve_ref(a.key, src));
    }
    a.plain.assign(page.text.begin(), page.text.end());
  }
  // Global script hashes: the scripts index.html references first, then the others by key.
  std::vector<std::string> script_keys;
  for (const auto& m : main_modules)
    if (std::find(script_keys.begin(), script_keys.end(), m) == script_keys.end() &&
        std::any_of(assets.begin(), assets.end(), [&](const Asset& a) { return a.key == m; }))
      script_keys.push_back(m);
  for (const auto& a : assets)
    if ((ends_with(a.key, ".js") || ends_with(a.key, ".mjs")) &&
        std::find(script_keys.begin(), script_keys.end(), a.key) == script_keys.end())
      script_keys.push_back(a.key);

  std::ostringstream out;
  out << "// Generated by tools/embed from the web distribution folder. Do not edit.\n"
      << "#include \"app/embedded_assets_table.hpp\"\n\n"
      << "namespace brevino::app::generated {\nnamespace {\n\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    if (!compress(assets[i])) {
      std::cerr << "brevino-embed: brotli failed for " << assets[i].key << "\n";
      return 1;
    }
    out << "// " << assets[i].key << ": " << assets[i].plain.size() << " bytes, " << assets[i].compressed.size()
        << " compressed\nconstexpr unsigned char kData" << i << "[] =\n";
    write_literal(out, assets[i].compressed);
    out << ";\n\n";
  }
  out << "constexpr AssetEntry kEntries[] = {\n";
  for (std::size_t i = 0; i < assets.size(); ++i)
    out << "    {" << cpp_string(assets[i].key) << ", kData" << i << ", " << assets[i].compressed.size() << ", "
        << assets[i].plain.size() << "},\n";
  if (assets.empty()) out << "    {\"\", nullptr, 0, 0},\n";
  out << "};\n\nconstexpr std::string_view kScriptHashes[] = {\n";
  for (const auto& key : script_keys) {
    const auto& a = *std::find_if(assets.begin(), assets.end(), [&](const Asset& x) { return x.key == key; });
    out << "    " << cpp_string(csp_sha256_source(a.plain)) << ",  // " << key << "\n";
  }
  out << "    \"\",\n};\n\n";
  std::size_t p = 0;
  for (const auto& [key, hashes] : page_hashes) {
    out << "constexpr std::string_view kPage" << p++ << "[] = {";
    for (const auto& h : hashes) out << cpp_string(h) << ", ";
    out << "\"\"};\n";
  }
  out << "\nconst PageHashEntry kPages[] = {\n";
  p = 0;
  for (const auto& [key, hashes] : page_hashes)
    out << "    {" << cpp_string(key) << ", std::span<const std::string_view>(kPage" << p++ << ", " << hashes.size()
        << ")},\n";
  if (page_hashes.empty()) out << "    {\"\", {}},\n";
  out << "};\n\n}  // namespace\n\n"
      << "std::span<const AssetEntry> asset_entries() { return {kEntries, " << assets.size() << "}; }\n"
      << "std::span<const std::string_view> global_script_hashes() { return {kScriptHashes, " << script_keys.size()
      << "}; }\n"
      << "std::span<const PageHashEntry> page_hashes() { return {kPages, " << page_hashes.size() << "}; }\n\n"
      << "}  // namespace brevino::app::generated\n";

  const std::string text = out.str();
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << text;
  if (!file) {
    std::cerr << "brevino-embed: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
