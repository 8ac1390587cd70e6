// The compiled-in application configuration record and package information.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/result.hpp"
#include "config/semver.hpp"

namespace brevino::config {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

// The one window. Fields not set here keep the shell's default; the
// defaults the program relies on are written out here.
struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  double width = 1280, height = 800;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool center = true;
  std::optional<Rgba> background_color;
  bool create = true, visible = true, focus = true, focusable = true;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true, shadow = true;
  bool fullscreen = false, maximized = false;
  bool transparent = false, always_on_top = false, always_on_bottom = false, skip_taskbar = false;
  bool visible_on_all_workspaces = false, content_protected = false;
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;
  bool drag_drop_enabled = true;
  std::optional<std::string> user_agent;
  std::optional<bool> devtools;
  // Not set: the window follows the desktop's light or dark setting.
  enum class Theme { Light, Dark };
  std::optional<Theme> theme;
};

// Five directives in a fixed order; text() joins them with "; ".
struct ContentSecurityPolicy {
  struct Directive {
    std::string name;
    std::vector<std::string> sources;
  };
  std::vector<Directive> directives;

  std::string text() const;
  // The policy with one more directive appended (the shell's "script-src").
  std::string text_with(const Directive& extra) const;
};

// A development server address, parsed ("http://host:port/").
struct DevUrl {
  std::string scheme, host;
  std::uint16_t port = 0;
  std::string path;
};
Result<DevUrl> parse_dev_url(const std::string& text);

struct ApplicationConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  struct App {
    std::vector<WindowConfig> windows;
    ContentSecurityPolicy csp;
    bool csp_extendable = true;  // the shell adds the script hashes
    // The page's configuration: where the account service is, as the policy names it.
    std::string account_service_origin;
  } app;
  struct Build {
    DevUrl dev_url;
    std::string frontend_dist;  // relative to the configuration's folder
  } build;
  struct Bundle {
    std::vector<std::string> icons;
  } bundle;
  struct Plugins {
    // Configuration sections by plugin name: none in this program.
    std::vector<std::pair<std::string, std::string>> sections;
  } plugins;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;  // the package name, "brevino"
};

inline constexpr const char* kProductName = "Brevino";
inline constexpr const char* kVersionText = "0.2.0";
inline constexpr const char* kIdentifier = "com.brevino.player";
inline constexpr const char* kDevUrl = "http://localhost:5173/";

WindowConfig make_window_config();
ContentSecurityPolicy make_content_security_policy();
Result<ApplicationConfig> make_application_config();
Result<PackageInfo> make_package_info();

}  // namespace brevino::config
