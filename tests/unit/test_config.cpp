/*
 * Pins the application's built-in configuration. This covers identity and main window settings,
 * the base content security policy, dev URL parsing, package information, the generated 32×32
 * window icon and the assembled application context. Values are compared literally, so any change
 * to the shipped configuration must be matched here.
 */
#include <gtest/gtest.h>

#include "config/app_context.hpp"
#include "config/application_config.hpp"
#include "config/build_settings.hpp"
#include "config/window_icon.hpp"

using namespace brevino::config;

// The background colour is compared as RGBA bytes. Window flags are checked in two groups, those
// that must all be on and those that must all be off.
TEST(ApplicationConfig, IdentityAndWindow) {
  auto c = make_application_config();
  ASSERT_TRUE(c.ok()) << c.error().message;
  EXPECT_EQ(c->product_name, "Brevino");
  EXPECT_EQ(c->version, "0.2.0");
  EXPECT_EQ(c->identifier, "com.brevino.player");
  ASSERT_EQ(c->app.windows.size(), 1u);
  const auto& w = c->app.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Brevino");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.min_width, 720);
  EXPECT_EQ(w.min_height, 480);
  EXPECT_TRUE(w.center);
  ASSERT_TRUE(w.background_color.has_value());
  EXPECT_EQ(*w.background_color, (Rgba{0x12, 0x11, 0x10, 0xff}));
  EXPECT_TRUE(w.resizable && w.decorations && w.visible && w.focus && w.create && w.drag_drop_enabled);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.always_on_top || w.incognito ||
               w.zoom_hotkeys_enabled);
  EXPECT_EQ(c->build.dev_url.host, "localhost");
  EXPECT_EQ(c->build.dev_url.port, 5173);
  EXPECT_EQ(c->build.frontend_dist, "../dist");
  const std::vector<std::string> icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                          "icons/icon.icns", "icons/icon.ico"};
  EXPECT_EQ(c->bundle.icons, icons);
  EXPECT_TRUE(c->plugins.sections.empty());
}

// The base policy has exactly five directives and no script-src. text_with appends one extra
// directive after them, the same way page_policy adds script hashes.
TEST(ContentSecurityPolicy, Text) {
  const auto csp = make_content_security_policy();
  const std::string expected = std::string("default-src 'self'; connect-src 'self' ipc: ipc://localhost ") +
                               build::kAccountServiceOrigin +
                               "; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; media-src 'self' blob:";
  EXPECT_EQ(csp.text(), expected);
  EXPECT_EQ(csp.directives.size(), 5u);
  EXPECT_EQ(csp.text().find("script-src"), std::string::npos);
  EXPECT_EQ(csp.text_with({"script-src", {"'self'", "'sha256-x'"}}), expected + "; script-src 'self' 'sha256-x'");
}

TEST(ContentSecurityPolicy, DefaultAccountOriginIsHttps) {
  EXPECT_TRUE(std::string_view(build::kAccountServiceOrigin).starts_with("https://"));
}

// A URL without a scheme, an ftp URL, an empty host and a port above 65535 are all refused.
TEST(DevUrl, Parse) {
  EXPECT_TRUE(parse_dev_url("http://localhost:5173/").ok());
  EXPECT_FALSE(parse_dev_url("localhost:5173").ok());
  EXPECT_FALSE(parse_dev_url("http://:5173/").ok());
  EXPECT_FALSE(parse_dev_url("http://localhost:99999/").ok());
  EXPECT_FALSE(parse_dev_url("ftp://localhost/").ok());
}

TEST(PackageInfo, Values) {
  auto p = make_package_info();
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->name, "Brevino");
  EXPECT_EQ(p->version, (SemVer{0, 2, 0, "", ""}));
  EXPECT_EQ(p->version.to_string(), "0.2.0");
  EXPECT_EQ(p->authors, "");
  EXPECT_FALSE(p->description.empty());
  EXPECT_EQ(p->crate_name, "brevino");
}

TEST(WindowIcon, SizeCornersAndColours) {
  const auto icon = default_window_icon();
  // 32 × 32 pixels × 4 RGBA bytes = 4096.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  // Byte offset of pixel (x, y) in row-major RGBA; for example, (16, 2) starts at (2*32+16)*4 =
  // 320.
  auto px = [&](int x, int y) { return &icon.rgba[static_cast<std::size_t>((y * 32 + x) * 4)]; };
  // All four corners are fully transparent (alpha 0).
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(px(x, y)[3], 0) << x << "," << y;
  EXPECT_EQ(px(16, 2)[3], 255);  // the red square
  EXPECT_GT(px(16, 2)[0], 150);
  EXPECT_LT(px(16, 2)[1], 80);
  EXPECT_LT(px(15, 15)[0], 60);  // the dark bellows strip
  int orange = 0, blue = 0, light = 0;
  // Walks all 1024 pixels, counting exact colour matches and near-white pixels.
  for (int i = 0; i < 1024; ++i) {
    const auto* p = &icon.rgba[static_cast<std::size_t>(i * 4)];
    orange += p[0] == 0xff && p[1] == 0x8c && p[2] == 0x1a;
    blue += p[0] == 0x2f && p[1] == 0x7d && p[2] == 0xe1;
    light += p[0] > 0xe0 && p[1] > 0xe0 && p[2] > 0xd0;
  }
  EXPECT_EQ(orange, 4);  // one 2x2 button
  EXPECT_EQ(blue, 4);
  EXPECT_GT(light, 40);
}

// An AssetSource holding nothing lets the context build without the embedded table. A null source
// must make building fail.
TEST(AppContext, BuildsWithEveryMember) {
  struct NoAssets : AssetSource {
    std::optional<AssetBytes> get(std::string_view) const override { return std::nullopt; }
    std::span<const std::string_view> global_script_hashes() const override { return {}; }
    std::span<const std::string_view> page_script_hashes(std::string_view) const override { return {}; }
  };
  auto ctx = build_app_context(std::make_unique<NoAssets>());
  ASSERT_TRUE(ctx.ok()) << ctx.error().message;
  EXPECT_NE(ctx->assets, nullptr);
  // The icon's pixel data points into the static pixel array rather than into a copy.
  EXPECT_EQ(ctx->default_window_icon.rgba.data(), kDefaultWindowIconPixels.data());  // not copied
  EXPECT_EQ(ctx->authority.capability.allowed_commands.size(), 124u);
  EXPECT_EQ(ctx->authority.capability.global_scopes.size(), 1u);
  EXPECT_FALSE(ctx->authority.app_has_manifest);
  EXPECT_FALSE(build_app_context(nullptr).ok());
}
