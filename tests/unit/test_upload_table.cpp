#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "shell/upload_table.hpp"

using brevino::shell::UploadTable;

TEST(UploadTable, AssemblesChunksInAnyOrder) {
  UploadTable t;
  auto b = t.chunk_target("main", "u1", 10, 6, 4, 0);
  ASSERT_TRUE(b.ok()) << b.error().message;
  std::memcpy(b->data(), "6789", 4);
  auto a = t.chunk_target("main", "u1", 10, 0, 6, 0);
  ASSERT_TRUE(a.ok());
  std::memcpy(a->data(), "012345", 6);
  EXPECT_FALSE(t.take("main", "u1").ok());  // nothing confirmed yet: incomplete (and dropped)
  EXPECT_EQ(t.size(), 0u);
}

TEST(UploadTable, TakeWhenComplete) {
  UploadTable t;
  for (std::size_t off : {0u, 4u, 8u}) {
    const std::size_t len = off == 8 ? 2 : 4;
    auto span = t.chunk_target("main", "u", 10, off, len, 0);
    ASSERT_TRUE(span.ok());
    for (std::size_t i = 0; i < len; ++i) (*span)[i] = static_cast<std::uint8_t>('0' + off + i);
    ASSERT_TRUE(t.chunk_received("main", "u", off, len).ok());
  }
  auto buf = t.take("main", "u");
  ASSERT_TRUE(buf.ok());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>((*buf)->data.get()), (*buf)->size), "0123456789");
  EXPECT_FALSE(t.take("main", "u").ok());  // taken once
}

TEST(UploadTable, RejectsBadChunks) {
  UploadTable t;
  EXPECT_FALSE(t.chunk_target("main", "", 10, 0, 1, 0).ok());
  EXPECT_FALSE(t.chunk_target("main", std::string(65, 'x'), 10, 0, 1, 0).ok());
  EXPECT_FALSE(t.chunk_target("main", "u", 0, 0, 0, 0).ok());
  EXPECT_FALSE(t.chunk_target("main", "u", UploadTable::kMaxTotal + 1, 0, 1, 0).ok());
  EXPECT_FALSE(t.chunk_target("main", "u", 10, 10, 1, 0).ok());
  EXPECT_FALSE(t.chunk_target("main", "u", 10, 8, 3, 0).ok());
  EXPECT_FALSE(t.chunk_target("main", "u", 10, 0, 0, 0).ok());
  EXPECT_FALSE(t.chunk_target("main", "u", 10, SIZE_MAX, 2, 0).ok());
  ASSERT_TRUE(t.chunk_target("main", "u", 10, 2, 4, 0).ok());
  EXPECT_FALSE(t.chunk_target("main", "u", 10, 4, 2, 0).ok());  // overlaps
  EXPECT_FALSE(t.chunk_target("main", "u", 10, 0, 3, 0).ok());  // overlaps
  EXPECT_FALSE(t.chunk_target("main", "u", 12, 6, 2, 0).ok());  // total changed
  EXPECT_TRUE(t.chunk_target("main", "u", 10, 6, 4, 0).ok());
  EXPECT_FALSE(t.chunk_received("main", "u", 6, 3).ok());   // not the chunk announced
  EXPECT_FALSE(t.chunk_received("other", "u", 6, 4).ok());  // another web view's upload
  EXPECT_FALSE(t.take("other", "u").ok());
}

TEST(UploadTable, LimitsAndExpiry) {
  UploadTable t;
  for (std::size_t i = 0; i < UploadTable::kMaxUploads; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "u%zu", i);
    ASSERT_TRUE(t.chunk_target("main", id, 4, 0, 1, 0).ok());
  }
  EXPECT_FALSE(t.chunk_target("main", "late", 4, 0, 1, 1000).ok());
  EXPECT_TRUE(t.chunk_target("main", "late", 4, 0, 1, UploadTable::kExpiryMs + 1).ok());  // the stale ones went
  EXPECT_EQ(t.size(), 1u);
}
