/*
 * Checks that config::build_context_on_thread builds the application context from the embedded
 * assets. It also checks the two failure kinds it reports: a thread that cannot be spawned, and a
 * build given no assets.
 */
#include <gtest/gtest.h>

#include "app/embedded_assets.hpp"
#include "config/app_context.hpp"

using namespace brevino;

TEST(ContextThread, BuildsOnItsOwnThread) {
  auto outcome = config::build_context_on_thread(app::make_embedded_assets());
  ASSERT_FALSE(outcome.error.has_value()) << outcome.error->message;
  ASSERT_NE(outcome.context, nullptr);
  EXPECT_EQ(outcome.context->config.product_name, "Brevino");
  EXPECT_EQ(outcome.context->package_info.version.to_string(), "0.2.0");
  EXPECT_TRUE(outcome.context->assets->get("/index.html").has_value());
}

TEST(ContextThread, SpawnFailureMessage) {
  // An absurd stack size makes the thread creation fail.
  auto outcome = config::build_context_on_thread(app::make_embedded_assets(), static_cast<std::size_t>(1) << 62);
  // A stack of 1 << 62 bytes is far beyond what the system can give, so SpawnFailed is expected.
  // The expected message still names the 8MiB stack rather than the size asked for.
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(outcome.error->kind, config::ContextThreadError::Kind::SpawnFailed);
  EXPECT_TRUE(outcome.error->message.starts_with("unable to create thread with 8MiB stack: "))
      << outcome.error->message;
}

// 8388608 is 8 * 1024 * 1024, the 8MiB that the spawn error message names.
TEST(ContextThread, StackSizeIs8MiB) { EXPECT_EQ(config::kContextThreadStackSize, 8388608u); }

TEST(ContextThread, NoAssetsFailsTheBuild) {
  auto outcome = config::build_context_on_thread(nullptr);
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(outcome.error->kind, config::ContextThreadError::Kind::BuildFailed);
}
