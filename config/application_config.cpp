/*
 * Assembles the compiled-in configuration: the single window record, the content security policy,
 * the parsed development URL, the bundle icon list and the package information with its parsed
 * version. ContentSecurityPolicy::text serialises the directives, and text_with serialises a copy
 * with one more directive added. The make_ functions fail only when one of the constant texts does
 * not parse.
 */
#include "config/application_config.hpp"

#include "config/build_settings.hpp"
#include "config/endpoints.hpp"

namespace brevino::config {

std::string ContentSecurityPolicy::text() const {
  std::string out;
  for (const auto& d : directives) {
    // The separator goes only between directives, giving "default-src 'self'; img-src 'self' data:
    // blob:" with no trailing "; ".
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) out += " " + s;
  }
  return out;
}

std::string ContentSecurityPolicy::text_with(const Directive& extra) const {
  // Working on a copy leaves the stored policy unchanged, so each call appends its extra directive
  // just once.
  ContentSecurityPolicy copy = *this;
  copy.directives.push_back(extra);
  return copy.text();
}

Result<DevUrl> parse_dev_url(const std::string& text) {
  DevUrl url;
  const auto sep = text.find("://");
  // A scheme is required, so both "localhost:5173" (no "://") and "://host" (sep == 0) are
  // refused.
  if (sep == std::string::npos || sep == 0) return make_error("invalid development url: no scheme");
  url.scheme = text.substr(0, sep);
  if (url.scheme != "http" && url.scheme != "https") return make_error("invalid development url: scheme");
  const auto rest = text.substr(sep + 3);
  const auto slash = rest.find('/');
  // With no slash, substr(0, npos) takes the whole rest as the authority and the path defaults to
  // "/".
  const auto authority = rest.substr(0, slash);
  url.path = slash == std::string::npos ? "/" : rest.substr(slash);
  // The split is at the last colon: "localhost:5173" gives host "localhost" and port text "5173".
  // A colon with nothing after it is refused below.
  const auto colon = authority.rfind(':');
  url.host = authority.substr(0, colon);
  if (url.host.empty()) return make_error("invalid development url: no host");
  if (colon != std::string::npos) {
    const auto port = authority.substr(colon + 1);
    // The five-digit limit keeps the digit accumulation small before the range check. "99999"
    // passes the length test but fails at 65535, and "0" is refused as well.
    if (port.empty() || port.size() > 5) return make_error("invalid development url: port");
    unsigned long value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return make_error("invalid development url: port");
      value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value == 0 || value > 65535) return make_error("invalid development url: port");
    url.port = static_cast<std::uint16_t>(value);
  } else {
    // With no explicit port, the scheme's standard port is used: 443 for https and 80 for http.
    url.port = url.scheme == "https" ? 443 : 80;
  }
  return url;
}

WindowConfig make_window_config() {
  WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = kProductName;
  w.width = 1280;
  w.height = 800;
  w.min_width = 720;
  w.min_height = 480;
  w.center = true;
  w.background_color = Rgba{0x12, 0x11, 0x10, 0xff};
  return w;
}

ContentSecurityPolicy make_content_security_policy() {
  return ContentSecurityPolicy{{
      {"default-src", {"'self'"}},
      {"connect-src", {"'self'", "ipc:", std::string(kIpcLocalOrigin), build::kAccountServiceOrigin}},
      {"img-src", {"'self'", "data:", "blob:"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"media-src", {"'self'", "blob:"}},
  }};
}

Result<ApplicationConfig> make_application_config() {
  ApplicationConfig c;
  c.product_name = kProductName;
  c.version = kVersionText;
  c.identifier = kIdentifier;
  c.app.windows.push_back(make_window_config());
  c.app.csp = make_content_security_policy();
  c.app.account_service_origin = build::kAccountServiceOrigin;
  auto dev = parse_dev_url(kDevUrl);
  if (!dev) return dev.error();
  c.build.dev_url = std::move(dev).value();
  c.build.frontend_dist = "../dist";
  c.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                    "icons/icon.ico"};
  return c;
}

Result<PackageInfo> make_package_info() {
  auto version = parse_semver(kVersionText);
  if (!version) return version.error();
  // Fields in order: name, version, an empty authors text, description, and the package name.
  return PackageInfo{kProductName, std::move(version).value(), "",
                     "Desktop player for accordion music (button and piano accordion)", "brevino"};
}

}  // namespace brevino::config
