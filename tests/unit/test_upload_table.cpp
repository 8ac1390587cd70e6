#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "shell/upload_table.hpp"

using brevino::shell::UploadTable;

namespace {

// Writes `text` as the chunk at `offset` and confirms it.
bool put(UploadTable& t, const std::string& id, std::size_t total, std::size_t offset, const std::string& text,
         std::int64_t now = 0) {
  auto span = t.chunk_target("main", id, total, offset, text.size(), now);
  if (!span) return false;
  std::memcpy(span->data(), text.data(), text.size());
  return t.chunk_received("main", id, offset, text.size()).ok();
}

}  // namespace

TEST(UploadTable, AssemblesChunksInAnyOrder) {
  UploadTable t(4);
  ASSERT_TRUE(put(t, "u", 10, 8, "89"));
  ASSERT_TRUE(put(t, "u", 10, 0, "0123"));
  EXPECT_FALSE(t.take("main", "u").ok());  // one chunk missing: incomplete (and dropped)
  EXPECT_EQ(t.size(), 0u);
  EXPECT_EQ(t.held(), 0u);
  ASSERT_TRUE(put(t, "v", 10, 4, "4567"));
  ASSERT_TRUE(put(t, "v", 10, 8, "89"));
  ASSERT_TRUE(put(t, "v", 10, 0, "0123"));
  EXPECT_EQ(t.held(), 10u);
  auto buf = t.take("main", "v");
  ASSERT_TRUE(buf.ok());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>((*buf)->data.get()), (*buf)->size), "0123456789");
  EXPECT_FALSE(t.take("main", "v").ok());  // taken once
  EXPECT_EQ(t.held(), 0u);
}

TEST(UploadTable, RejectsChunksNoBridgeSends) {
  UploadTable t(4);
  const struct {
    const char* why;
    std::string id;
    std::size_t total, offset, length;
  } cases[] = {
      {"no id", "", 10, 0, 4},
      {"a long id", std::string(65, 'x'), 10, 0, 4},
      {"nothing", "u", 0, 0, 0},
      {"more than any command takes", "u", UploadTable::kMaxTotal + 1, 0, 4},
      {"past the end", "u", 10, 12, 4},
      {"beyond the end", "u", 10, 8, 3},
      {"empty", "u", 10, 0, 0},
      {"an offset that wraps", "u", 10, SIZE_MAX, 2},
      {"off the layout", "u", 10, 2, 4},
      {"shorter than a chunk", "u", 10, 0, 3},
      {"a one-byte chunk", "u", 10, 4, 1},
      {"a last chunk cut short", "u", 10, 8, 1},
  };
  for (const auto& c : cases) EXPECT_FALSE(t.chunk_target("main", c.id, c.total, c.offset, c.length, 0).ok()) << c.why;
  EXPECT_EQ(t.size(), 0u);
  ASSERT_TRUE(t.chunk_target("main", "u", 10, 4, 4, 0).ok());
  EXPECT_FALSE(t.chunk_target("main", "u", 10, 4, 4, 0).ok());  // the same chunk again
  EXPECT_FALSE(t.chunk_target("main", "u", 12, 0, 4, 0).ok());  // total changed
  EXPECT_FALSE(t.chunk_received("main", "u", 4, 3).ok());       // not the chunk announced
  EXPECT_FALSE(t.chunk_received("other", "u", 4, 4).ok());      // another web view's upload
  EXPECT_FALSE(t.take("other", "u").ok());
  ASSERT_TRUE(t.chunk_received("main", "u", 4, 4).ok());
  EXPECT_FALSE(t.chunk_received("main", "u", 4, 4).ok());  // confirmed once, counted once
  ASSERT_TRUE(put(t, "u", 10, 0, "0123"));
  EXPECT_FALSE(t.take("main", "u").ok());  // the last chunk never came
}

TEST(UploadTable, TheUploadsTogetherHoldNoMoreThanTheBound) {
  UploadTable t(64, 100);
  ASSERT_TRUE(t.chunk_target("main", "a", 60, 0, 60, 0).ok());
  EXPECT_FALSE(t.chunk_target("main", "b", 41, 0, 41, 0).ok());
  EXPECT_FALSE(t.chunk_target("other", "b", 41, 0, 41, 0).ok());  // whichever web view asks
  ASSERT_TRUE(t.chunk_target("main", "c", 40, 0, 40, 0).ok());
  EXPECT_EQ(t.held(), 100u);
  t.drop("main", "a");
  EXPECT_EQ(t.held(), 40u);
  ASSERT_TRUE(t.chunk_target("main", "b", 41, 0, 41, 0).ok());
  EXPECT_EQ(t.held(), 81u);
  EXPECT_EQ(UploadTable::kMaxHeld, brevino::shell::kMaxIpcBodyBytes);
}

TEST(UploadTable, CountAndIdleExpiry) {
  UploadTable t(4);
  EXPECT_EQ(t.next_expiry_ms(), std::nullopt);
  for (std::size_t i = 0; i < UploadTable::kMaxUploads; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "u%zu", i);
    ASSERT_TRUE(t.chunk_target("main", id, 8, 0, 4, static_cast<std::int64_t>(i)).ok());
  }
  EXPECT_FALSE(t.chunk_target("main", "late", 8, 0, 4, 1000).ok());
  EXPECT_EQ(t.next_expiry_ms(), UploadTable::kExpiryMs + 1);  // the oldest, idle since 0
  // A chunk keeps its upload alive.
  ASSERT_TRUE(t.chunk_target("main", "u0", 8, 4, 4, 5000).ok());
  EXPECT_EQ(t.next_expiry_ms(), UploadTable::kExpiryMs + 2);
  t.expire(UploadTable::kExpiryMs + 1);  // nothing idle for longer than the limit yet
  EXPECT_EQ(t.size(), UploadTable::kMaxUploads);
  t.expire(UploadTable::kExpiryMs + 3);
  EXPECT_EQ(t.size(), UploadTable::kMaxUploads - 2);  // u1 and u2 went; u0 was touched
  t.expire(5000 + UploadTable::kExpiryMs + 1);
  EXPECT_EQ(t.size(), 0u);
  EXPECT_EQ(t.held(), 0u);
  EXPECT_EQ(t.next_expiry_ms(), std::nullopt);
}
