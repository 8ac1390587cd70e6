/*
 * Builds the application context: the compiled-in configuration, the package information, the
 * resolved permission authority and the default window icon, bundled with the caller's asset
 * table. build_app_context runs the builders in a fixed order and returns the first error it
 * meets. build_context_on_thread runs that build on a new pthread with a chosen stack size and
 * blocks until it ends. It passes the asset table in, and gets either the context or the error
 * message back, through a ThreadCall on its own stack.
 */
#include "config/app_context.hpp"

#include <pthread.h>

#include <cstring>

namespace brevino::config {

Result<AppContext> build_app_context(std::unique_ptr<AssetSource> assets) {
  // A null asset table fails before any builder runs.
  if (!assets) return make_error("application context: no asset table");
  auto config = make_application_config();
  if (!config) return config.error();
  // The package information with its parsed version.
  auto package = make_package_info();
  if (!package) return package.error();
  // The manifests, and the resolved capability with the opener's global scope.
  auto authority = build_permission_authority();
  if (!authority) return authority.error();
  return AppContext{std::move(config).value(), std::move(assets), default_window_icon(), std::move(package).value(),
                    std::move(authority).value()};
}

Result<AppContext> context_thread_main(std::unique_ptr<AssetSource> assets) {
  return build_app_context(std::move(assets));
}

namespace {

// Carries ownership across the thread boundary: assets in, and then exactly one of context or
// error out once the build has run.
struct ThreadCall {
  std::unique_ptr<AssetSource> assets;
  std::unique_ptr<AppContext> context;
  std::optional<std::string> error;
};

void* thread_entry(void* raw) {
  auto* call = static_cast<ThreadCall*>(raw);
  pthread_setname_np(pthread_self(), "app-context");
  auto built = context_thread_main(std::move(call->assets));
  if (built) {
    // The context is boxed, so the outcome can hand it back as a unique_ptr without another move
    // of the whole record.
    call->context = std::make_unique<AppContext>(std::move(built).value());
  } else {
    call->error = built.error().message;
  }
  return nullptr;
}

}  // namespace

ContextThreadOutcome build_context_on_thread(std::unique_ptr<AssetSource> assets, std::size_t stack_size) {
  ThreadCall call{std::move(assets), nullptr, std::nullopt};
  pthread_attr_t attr;
  auto spawn_error = [](int code) {
    return ContextThreadOutcome{
        nullptr, ContextThreadError{ContextThreadError::Kind::SpawnFailed,
                                    std::string("unable to create thread with 8MiB stack: ") + std::strerror(code)}};
  };
  // Any nonzero pthread code becomes a SpawnFailed error, with its strerror text appended.
  if (int rc = pthread_attr_init(&attr); rc != 0) return spawn_error(rc);
  // If the size is rejected, rc stays nonzero, so pthread_create is skipped but the attribute is
  // still destroyed before the failure returns.
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, &thread_entry, &call);
  pthread_attr_destroy(&attr);
  if (rc != 0) return spawn_error(rc);
  // The ThreadCall lives on this frame, so it may be read only after the join has waited for the
  // thread to finish.
  pthread_join(thread, nullptr);
  if (call.error)
    return ContextThreadOutcome{nullptr, ContextThreadError{ContextThreadError::Kind::BuildFailed, *call.error}};
  return ContextThreadOutcome{std::move(call.context), std::nullopt};
}

}  // namespace brevino::config
