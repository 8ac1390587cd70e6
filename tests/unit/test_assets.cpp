/*
 * Tests the embedded asset path from request to bytes. This covers the lookup order that turns a
 * request path into a table key, exact-match entry search, content-type guessing, and the page's
 * content security policy with script hashes. Fake AssetEntry tables exercise resolution without
 * real content. The real table from make_embedded_assets is compared file by file with the
 * front-end output under BREVINO_DIST_DIR, so these tests fail when the embedded data is older
 * than dist/. read_asset joins resolution, decompression and typing, and reports failures as
 * messages.
 */
#include <brotli/decode.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "app/embedded_assets.hpp"
#include "config/application_config.hpp"
#include "shell/assets/asset_resolver.hpp"
#include "shell/assets/brotli.hpp"

using namespace brevino;

namespace {

// A fake table: keys only, one byte each.
const unsigned char kByte[] = {0};
// Kept in ascending key order, the same order EmbeddedTable requires of the generated table.
constexpr app::AssetEntry kFake[] = {
    {"/about.html", kByte, 1, 1},      {"/assets/a.js", kByte, 1, 1}, {"/demo/index.html", kByte, 1, 1},
    {"/demo/x.brevpack", kByte, 1, 1}, {"/index.html", kByte, 1, 1},
};
// Hashes that page_policy appends after 'self' in the script-src directive, in this order.
constexpr std::string_view kHashes[] = {"'sha256-A'", "'sha256-B'"};

// The spans refer to static arrays, so the returned object stays usable after this call returns.
app::EmbeddedAssets fake() { return app::EmbeddedAssets(kFake, std::span(kHashes), {}); }

std::string key_for(const config::AssetSource& a, std::string_view path) {
  auto r = shell::resolve_asset(a, path);
  return r ? r->key : "<none>";
}

// Decompresses using the recorded plain size. "<error>" marks a failed decode, which then fails
// the size comparison in the table test.
std::string plain(const config::AssetBytes& b) {
  auto out = shell::brotli_decompress(b.compressed, b.plain_size);
  return out ? std::string(out->begin(), out->end()) : "<error>";
}

// Reads a front-end output file in binary mode. A missing file yields an empty string rather than
// an error, so it shows up as a content mismatch.
std::string read_dist(const std::string& rel) {
  std::ifstream in(std::string(BREVINO_DIST_DIR) + rel, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(AssetLookup, RootAndEmptyGiveIndex) {
  auto a = fake();
  EXPECT_EQ(key_for(a, "/"), "/index.html");
  EXPECT_EQ(key_for(a, ""), "/index.html");
  EXPECT_EQ(key_for(a, "/index.html"), "/index.html");
}

// The order is an exact key, then path plus .html, then path plus /index.html, with a trailing
// slash ignored, and finally /index.html for anything unmatched.
TEST(AssetLookup, ExactThenHtmlThenIndexThenFallback) {
  auto a = fake();
  EXPECT_EQ(key_for(a, "/assets/a.js"), "/assets/a.js");
  EXPECT_EQ(key_for(a, "/about"), "/about.html");
  EXPECT_EQ(key_for(a, "/about/"), "/about.html");
  EXPECT_EQ(key_for(a, "/demo"), "/demo/index.html");
  EXPECT_EQ(key_for(a, "/demo/"), "/demo/index.html");
  EXPECT_EQ(key_for(a, "/demo/x.brevpack"), "/demo/x.brevpack");
  EXPECT_EQ(key_for(a, "/missing/file.js"), "/index.html");
}

// Without /index.html there is no fallback, so the root and unknown paths resolve to nothing while
// exact keys still work.
TEST(AssetLookup, NoIndexMeansNotFound) {
  constexpr app::AssetEntry only[] = {{"/assets/a.js", kByte, 1, 1}};
  app::EmbeddedAssets a(only, {}, {});
  EXPECT_EQ(key_for(a, "/"), "<none>");
  EXPECT_EQ(key_for(a, "/assets/a.js"), "/assets/a.js");
  EXPECT_EQ(key_for(a, "/nothing"), "<none>");
}

// The request path is percent-decoded, cut at ? or #, and used only as a key. Dot segments are
// never normalised, so traversal strings miss the table and land on the index fallback.
TEST(AssetLookup, PathIsOnlyATableKey) {
  auto a = fake();
  EXPECT_EQ(key_for(a, "/assets/../index.html"), "/index.html");  // via the fallback, not a path walk
  EXPECT_EQ(key_for(a, "/../../etc/passwd"), "/index.html");
  EXPECT_EQ(key_for(a, "/assets/%61.js"), "/assets/a.js");  // decoded, then looked up
  EXPECT_EQ(key_for(a, "/assets/a.js?x=1#y"), "/assets/a.js");
  EXPECT_EQ(key_for(a, "/assets/a.js%3Fx"), "/index.html");  // "?" inside the key
  EXPECT_EQ(key_for(a, "/%2e%2e/%2e%2e/etc/passwd"), "/index.html");
  // An encoded NUL and an invalid escape both end at the fallback rather than at a real key.
  EXPECT_EQ(key_for(a, "/assets/a.js%00"), "/index.html");
  EXPECT_EQ(key_for(a, "/assets/%zz"), "/index.html");
  // A path of 100000 slashes must still return, again landing on the fallback.
  EXPECT_EQ(key_for(a, std::string(100000, '/')), "/index.html");
}

// find_asset_entry does no normalising. A different case, a missing leading slash or a near-miss
// extension each return null, as does an empty table.
TEST(AssetLookup, ExactMatchOnly) {
  EXPECT_NE(app::find_asset_entry(kFake, "/index.html"), nullptr);
  EXPECT_EQ(app::find_asset_entry(kFake, "/index.htm"), nullptr);
  EXPECT_EQ(app::find_asset_entry(kFake, "/INDEX.html"), nullptr);
  EXPECT_EQ(app::find_asset_entry(kFake, "index.html"), nullptr);
  EXPECT_EQ(app::find_asset_entry(kFake, ""), nullptr);
  EXPECT_EQ(app::find_asset_entry({}, "/index.html"), nullptr);
}

// The extension decides first, and .brevpack is served as zip. Only paths with no known extension
// are sniffed: a PK 3 4 signature gives zip, printable text gives text/plain, and other bytes give
// octet-stream.
TEST(ContentType, ByExtensionThenContent) {
  const std::vector<std::uint8_t> none;
  EXPECT_EQ(shell::content_type_for("/index.html", none), "text/html");
  EXPECT_EQ(shell::content_type_for("/assets/index-x.js", none), "text/javascript");
  EXPECT_EQ(shell::content_type_for("/assets/index-x.css", none), "text/css");
  EXPECT_EQ(shell::content_type_for("/assets/Leland-x.otf", none), "font/otf");
  EXPECT_EQ(shell::content_type_for("/assets/LICENSE-x.txt", none), "text/plain");
  EXPECT_EQ(shell::content_type_for("/assets/accordion-60-x.flac", none), "audio/flac");
  EXPECT_EQ(shell::content_type_for("/demo/ode-to-joy.brevpack", none), "application/zip");
  const std::vector<std::uint8_t> zip = {'P', 'K', 3, 4, 0};
  EXPECT_EQ(shell::content_type_for("/x.unknown", zip), "application/zip");
  const std::vector<std::uint8_t> text = {'h', 'i', '\n'};
  EXPECT_EQ(shell::content_type_for("/noext", text), "text/plain");
  const std::vector<std::uint8_t> bin = {0, 1, 2};
  // The dot in the directory name is not taken as an extension.
  EXPECT_EQ(shell::content_type_for("/dir.d/noext", bin), "application/octet-stream");
}

TEST(PagePolicy, AddsScriptSrcWithHashes) {
  auto a = fake();
  const auto csp = config::make_content_security_policy();
  // The base policy has no script-src; page_policy appends one made of 'self' followed by the
  // table's global hashes.
  EXPECT_EQ(shell::page_policy(csp, a, "/index.html"), csp.text() + "; script-src 'self' 'sha256-A' 'sha256-B'");
}

// Runs on the generated table. Keys must be strictly increasing, start with /, decompress to their
// recorded plain size, and equal the dist file byte for byte. /index.html is skipped because the
// build rewrites it, as the next test shows.
TEST(EmbeddedTable, EveryDistFileIsEmbeddedSortedAndDecompresses) {
  auto assets = app::make_embedded_assets();
  const auto entries = assets->entries();
  ASSERT_GE(entries.size(), 4u);
  for (std::size_t i = 1; i < entries.size(); ++i) EXPECT_LT(entries[i - 1].key, entries[i].key);
  for (const auto& e : entries) {
    ASSERT_TRUE(e.key.starts_with("/")) << e.key;
    const auto bytes = assets->get(e.key);
    ASSERT_TRUE(bytes.has_value()) << e.key;
    const std::string p = plain(*bytes);
    ASSERT_EQ(p.size(), e.plain_size) << e.key;
    if (e.key != "/index.html") {
      const std::string disk = read_dist(std::string(e.key));
      EXPECT_TRUE(p == disk) << e.key << ": embedded " << p.size() << " bytes, dist " << disk.size()
                             << " bytes (a stale build if dist/ was rebuilt since)";
    }
  }
}

// Boolean attributes come out written with an empty value, and the index has no page-specific
// script hashes.
TEST(EmbeddedTable, IndexIsReserialisedWithEmptyAttributeValues) {
  auto assets = app::make_embedded_assets();
  const std::string page = plain(*assets->get("/index.html"));
  EXPECT_NE(page.find("crossorigin=\"\""), std::string::npos);
  EXPECT_EQ(page.find("crossorigin "), std::string::npos);
  EXPECT_NE(page.find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_NE(page.find("<title>Brevino</title>"), std::string::npos);
  EXPECT_TRUE(assets->page_script_hashes("/index.html").empty());
}

// Recomputes the SHA-256 of each .js asset over its decompressed bytes, base64-encodes the 32-byte
// digest and wraps it as 'sha256-…'. Every reported hash must be one of these, and the first must
// belong to the script the index page loads.
TEST(EmbeddedTable, ScriptHashesMainModuleFirstAndMatchContent) {
  auto assets = app::make_embedded_assets();
  const std::string page = plain(*assets->get("/index.html"));
  std::vector<std::string> scripts;
  for (const auto& e : assets->entries())
    if (e.key.ends_with(".js")) scripts.emplace_back(e.key);
  const auto hashes = assets->global_script_hashes();
  ASSERT_EQ(hashes.size(), scripts.size());
  // The entry, its one chunk, the recorder's audio worklet, the package reader's worker and the
  // recording worker.
  ASSERT_EQ(hashes.size(), 5u);
  std::set<std::string> expected;
  std::string main_hash;
  for (const auto& key : scripts) {
    const std::string body = plain(*assets->get(key));
    gchar* hex = nullptr;
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sum, reinterpret_cast<const guchar*>(body.data()), static_cast<gssize>(body.size()));
    guint8 digest[32];
    gsize len = 32;
    g_checksum_get_digest(sum, digest, &len);
    g_checksum_free(sum);
    gchar* b64 = g_base64_encode(digest, 32);
    const std::string h = "'sha256-" + std::string(b64) + "'";
    g_free(b64);
    g_free(hex);
    expected.insert(h);
    // substr(8) drops the leading /assets/, so finding ./assets/NAME in the index identifies the
    // main module.
    if (page.find("./assets/" + key.substr(8)) != std::string::npos) main_hash = h;
  }
  for (auto h : hashes) {
    // 53 characters = 8 for the quote and sha256- prefix, + 44 base64 characters for 32 bytes, + 1
    // closing quote.
    EXPECT_EQ(h.size(), 53u);
    EXPECT_TRUE(expected.count(std::string(h)));
  }
  ASSERT_FALSE(main_hash.empty());
  EXPECT_EQ(hashes[0], main_hash);
}

// The one read of an asset, which the scheme serves and the plain window shows.
TEST(ReadAsset, GivesKeyTypeAndPlainBytesOrWhyNot) {
  auto assets = app::make_embedded_assets();
  // The query string is dropped before lookup, so /?x=1 serves the index; bytes holds the
  // decompressed body.
  auto page = shell::read_asset(*assets, "/?x=1");
  ASSERT_TRUE(page) << page.error().message;
  EXPECT_EQ(page->key, "/index.html");
  EXPECT_EQ(page->type, "text/html");
  EXPECT_EQ(page->bytes.size(), assets->get("/index.html")->plain_size);

  auto broken = shell::read_asset(fake(), "/about");  // one byte that is no brotli stream
  ASSERT_FALSE(broken);
  // The error names the resolved key /about.html, not the requested /about.
  EXPECT_NE(broken.error().message.find("/about.html"), std::string::npos) << broken.error().message;

  constexpr app::AssetEntry kNoIndex[] = {{"/a.js", kByte, 1, 1}};
  // With no index there is no fallback, and the message names the requested path.
  auto missing = shell::read_asset(app::EmbeddedAssets(kNoIndex, {}, {}), "/b.js");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "asset not found: /b.js");
}
