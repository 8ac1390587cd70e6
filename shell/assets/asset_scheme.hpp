// The app-private scheme brevino://localhost/ serving the embedded assets.
#pragma once

#include <webkit2/webkit2.h>

#include "config/application_config.hpp"
#include "config/asset_source.hpp"

namespace brevino::shell {

struct AssetServer {
  const config::AssetSource* assets;
  const config::ContentSecurityPolicy* csp;
};

// Registers the scheme (secure, CORS-enabled) on the context; `server` must outlive it.
void register_asset_scheme(WebKitWebContext* context, const AssetServer* server);

}  // namespace brevino::shell
