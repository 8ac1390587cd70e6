// The application context and its build (on a thread of its own).
#pragma once

#include <memory>

#include "config/application_config.hpp"
#include "config/asset_source.hpp"
#include "config/capability.hpp"
#include "config/result.hpp"
#include "config/window_icon.hpp"

namespace brevino::config {

struct AppContext {
  ApplicationConfig config;             // 1
  std::unique_ptr<AssetSource> assets;  // 2: the boxed EmbeddedAssets table
  WindowIcon default_window_icon;       // 3: refers to the compiled-in bytes
  PackageInfo package_info;             // 4
  PermissionAuthority authority;        // 5
};

// Builds every member from the program's constants and the given asset table.
Result<AppContext> build_app_context(std::unique_ptr<AssetSource> assets);

// The body of the context thread: calls build_app_context and returns its result.
Result<AppContext> context_thread_main(std::unique_ptr<AssetSource> assets);

// Runs context_thread_main on a new thread with an 8 MiB stack and waits for it.
// Errors: "unable to create thread with 8MiB stack: <system error>" when the thread
// cannot be started; otherwise the build's own error.
struct ContextThreadError {
  enum class Kind { SpawnFailed, BuildFailed } kind;
  std::string message;
};
inline constexpr std::size_t kContextThreadStackSize = 8u * 1024u * 1024u;

struct ContextThreadOutcome {
  std::unique_ptr<AppContext> context;  // set on success
  std::optional<ContextThreadError> error;
};
// `stack_size` is for tests (an impossible size makes the spawn fail).
ContextThreadOutcome build_context_on_thread(std::unique_ptr<AssetSource> assets,
                                             std::size_t stack_size = kContextThreadStackSize);

}  // namespace brevino::config
