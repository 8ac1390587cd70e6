#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/core/plugin.hpp"
#include "shell/files/body_file.hpp"
#include "shell/ipc/upload_table.hpp"

using brevino::Result;
using brevino::shell::BodyFile;
using brevino::shell::UploadTable;

namespace {
namespace fs = std::filesystem;

// Each test's own folder for the uploads' files, made by the table itself.
class Uploads : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("brevino-uploads-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    folder_ = (root_ / "cache" / "com.brevino.player").string();
  }
  void TearDown() override { fs::remove_all(root_); }
  UploadTable table(std::size_t chunk, std::size_t limit = UploadTable::kMaxHeld) const {
    return UploadTable(chunk, {folder_}, limit);
  }
  // What the folder shows: never a file of an upload.
  std::vector<std::string> left_behind() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder_, ec)) out.push_back(e.path().filename().string());
    return out;
  }
  fs::path root_;
  std::string folder_;
};

// A reader that gives `text` in pieces of at most `piece` bytes, then ends.
BodyFile::Reader reader(std::string text, std::size_t piece = 3) {
  auto at = std::make_shared<std::size_t>(0);
  return [text = std::move(text), piece, at](std::span<std::uint8_t> into) -> Result<std::size_t> {
    const std::size_t n = std::min({into.size(), piece, text.size() - *at});
    std::memcpy(into.data(), text.data() + *at, n);
    *at += n;
    return n;
  };
}

// Sends `text` as the chunk at `offset` and confirms it.
bool put(UploadTable& t, const std::string& id, std::size_t total, std::size_t offset, const std::string& text,
         std::int64_t now = 0) {
  auto file = t.chunk_target("main", id, total, offset, text.size(), now);
  if (!file || !(*file)->fill(offset, text.size(), reader(text))) return false;
  return t.chunk_received("main", id, offset, text.size()).ok();
}

std::string contents(const BodyFile& file) {
  auto bytes = file.load();
  if (!bytes) return "error: " + bytes.error().message;
  return std::string(reinterpret_cast<const char*>((*bytes)->data.get()), (*bytes)->size);
}

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

}  // namespace

TEST_F(Uploads, AssemblesChunksAtTheirOffsetsInAnyOrder) {
  UploadTable t = table(4);
  ASSERT_TRUE(put(t, "u", 10, 8, "89"));
  ASSERT_TRUE(put(t, "u", 10, 0, "0123"));
  EXPECT_FALSE(t.take("main", "u").ok());  // one chunk missing: incomplete (and dropped)
  EXPECT_EQ(t.size(), 0u);
  EXPECT_EQ(t.held(), 0u);
  ASSERT_TRUE(put(t, "v", 10, 4, "4567"));
  ASSERT_TRUE(put(t, "v", 10, 8, "89"));
  ASSERT_TRUE(put(t, "v", 10, 0, "0123"));
  EXPECT_EQ(t.held(), 10u);
  auto file = t.take("main", "v");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ((*file)->size(), 10u);
  EXPECT_EQ(contents(**file), "0123456789");
  EXPECT_EQ(::lseek((*file)->fd(), 0, SEEK_END), 10);
  EXPECT_FALSE(t.take("main", "v").ok());  // taken once
  EXPECT_EQ(t.held(), 0u);
  // The folder was made for them, and nothing of them ever shows in it.
  EXPECT_TRUE(fs::is_directory(folder_));
  EXPECT_EQ(left_behind(), std::vector<std::string>{});
}

TEST_F(Uploads, RejectsChunksNoBridgeSends) {
  UploadTable t = table(4);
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

// A chunk's body must be exactly as long as announced; what came of a wrong one is not
// kept, and the others' bytes stay where they were.
TEST_F(Uploads, AChunkShorterOrLongerThanAnnouncedIsRefused) {
  UploadTable t = table(4);
  auto file = t.chunk_target("main", "u", 10, 0, 4, 0);
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE((*file)->fill(0, 4, reader("abcd")).ok());
  const struct {
    const char* why;
    std::string body;
  } cases[] = {{"short", "EFG"}, {"long", "EFGHI"}, {"none", ""}};
  for (const auto& c : cases) {
    const auto st = (*file)->fill(4, 4, reader(c.body));
    ASSERT_FALSE(st.ok()) << c.why;
    EXPECT_NE(st.error().message.find("announced length"), std::string::npos) << st.error().message;
  }
  EXPECT_FALSE((*file)->fill(8, 4, reader("0123")).ok());  // past the file's end
  // A reader that fails passes its reason on.
  const auto failed = (*file)->fill(
      4, 4, [](std::span<std::uint8_t>) -> Result<std::size_t> { return brevino::make_error("the stream broke"); });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "the stream broke");
  ASSERT_TRUE((*file)->fill(4, 4, reader("4567", 1)).ok());
  char got[9] = {};
  EXPECT_EQ(::pread((*file)->fd(), got, 9, 0), 8);
  EXPECT_STREQ(got, "abcd4567");
  EXPECT_NE(contents(**file).find("cannot read the request body back"), std::string::npos);  // 2 bytes short
  t.drop("main", "u");
  EXPECT_EQ(t.size(), 0u);
}

TEST_F(Uploads, TheUploadsTogetherHoldNoMoreThanTheBound) {
  UploadTable t = table(64, 100);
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
  EXPECT_EQ(left_behind(), std::vector<std::string>{});
}

TEST_F(Uploads, CountAndIdleExpiryCloseTheFiles) {
  UploadTable t = table(4);
  EXPECT_EQ(t.next_expiry_ms(), std::nullopt);
  std::vector<int> fds;
  for (std::size_t i = 0; i < UploadTable::kMaxUploads; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "u%zu", i);
    auto file = t.chunk_target("main", id, 8, 0, 4, static_cast<std::int64_t>(i));
    ASSERT_TRUE(file.ok());
    fds.push_back((*file)->fd());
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
  EXPECT_TRUE(is_open(fds[0]));
  EXPECT_FALSE(is_open(fds[1]));
  EXPECT_FALSE(is_open(fds[2]));
  t.expire(5000 + UploadTable::kExpiryMs + 1);
  EXPECT_EQ(t.size(), 0u);
  EXPECT_EQ(t.held(), 0u);
  EXPECT_EQ(t.next_expiry_ms(), std::nullopt);
  for (int fd : fds) EXPECT_FALSE(is_open(fd));
  EXPECT_EQ(left_behind(), std::vector<std::string>{});
}

// The first folder that can hold a body takes it; none at all is an error that says why.
TEST_F(Uploads, FoldersThatCannotHoldABodyAreSkipped) {
  fs::create_directories(root_);
  const std::string plain = (root_ / "plain").string();
  FILE* f = std::fopen(plain.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  auto file = BodyFile::create({"", "relative/folder", plain, plain + "/below", folder_}, 5);
  ASSERT_TRUE(file.ok()) << file.error().message;
  ASSERT_TRUE((*file)->fill(0, 5, reader("bytes")).ok());
  EXPECT_EQ(contents(**file), "bytes");
  EXPECT_EQ(left_behind(), std::vector<std::string>{});
  const auto none = BodyFile::create({plain, "/proc/self"}, 5);
  ASSERT_FALSE(none.ok());
  EXPECT_NE(none.error().message.find(plain), std::string::npos) << none.error().message;
  EXPECT_NE(none.error().message.find("/proc/self"), std::string::npos) << none.error().message;
  EXPECT_FALSE(BodyFile::create({}, 5).ok());
  UploadTable nowhere(4, {plain});
  const auto refused = nowhere.chunk_target("main", "u", 8, 0, 4, 0);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message.rfind("invalid upload: ", 0), 0u) << refused.error().message;
  EXPECT_EQ(nowhere.size(), 0u);
  EXPECT_EQ(nowhere.held(), 0u);
}

// A command that needs the bytes of a body that came in a file gets them, read in once.
TEST_F(Uploads, ACommandThatNeedsTheBytesOfAFileBodyGetsThem) {
  UploadTable t = table(4);
  ASSERT_TRUE(put(t, "u", 6, 4, "45"));
  ASSERT_TRUE(put(t, "u", 6, 0, "0123"));
  auto file = t.take("main", "u");
  ASSERT_TRUE(file.ok());
  brevino::shell::IpcRequest request;
  request.body_file = *file;
  brevino::shell::Invocation inv(std::move(request), brevino::shell::Responder([](brevino::shell::IpcReply) {}, {}),
                                 nullptr);
  ASSERT_NE(inv.body_file(), nullptr);
  EXPECT_EQ(inv.body_file()->size(), 6u);
  auto bytes = inv.body();
  ASSERT_TRUE(bytes.ok()) << bytes.error().message;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()), "012345");
  const auto* first = bytes->data();
  EXPECT_EQ(inv.body()->data(), first);  // not read again
}

namespace {

// Writes `text` at `offset` of streamed upload `id` and confirms it.
bool put_stream(UploadTable& t, const std::string& id, std::size_t offset, const std::string& text,
                std::int64_t now = 0) {
  auto file = t.stream_target("main", id, offset, text.size(), now);
  if (!file) return false;
  const bool filled = (*file)->fill(offset, text.size(), reader(text)).ok();
  return t.stream_received("main", id, offset, text.size(), filled).ok() && filled;
}

}  // namespace

// A take written as it is made: writes anywhere, later ones over earlier ones, then the
// final request tells where it ends.
TEST_F(Uploads, AStreamedBodyIsWhatItsWritesMadeCutWhereTheFinalRequestSays) {
  UploadTable t = table(4);
  ASSERT_TRUE(put_stream(t, "s", 4, "4567"));
  ASSERT_TRUE(put_stream(t, "s", 0, "0123"));
  ASSERT_TRUE(put_stream(t, "s", 8, "89ab"));
  ASSERT_TRUE(put_stream(t, "s", 2, "XY"));                     // a header put right afterwards
  EXPECT_FALSE(t.stream_target("main", "s", 0, 5, 0).ok());     // more than a chunk at once
  EXPECT_FALSE(t.chunk_target("main", "s", 12, 0, 4, 0).ok());  // not a chunk of a known size
  auto file = t.take_stream("main", "s", 10);
  ASSERT_TRUE(file.ok()) << file.error().message;
  EXPECT_EQ((*file)->size(), 10u);
  EXPECT_EQ(contents(**file), "01XY456789");
  EXPECT_EQ(::lseek((*file)->fd(), 0, SEEK_END), 10);
  EXPECT_EQ(t.size(), 0u);
  EXPECT_EQ(t.held(), 0u);
  EXPECT_EQ(left_behind(), std::vector<std::string>{});
}

TEST_F(Uploads, AStreamedBodyWithAGapOrAWriteUnderWayIsNotTaken) {
  const struct {
    const char* why;
    std::vector<std::pair<std::size_t, std::string>> writes;
    bool under_way;
    std::size_t length;
  } cases[] = {
      {"a gap", {{0, "0123"}, {8, "89"}}, false, 10},     {"nothing at the start", {{4, "4567"}}, false, 8},
      {"longer than written", {{0, "0123"}}, false, 5},   {"empty", {{0, "0123"}}, false, 0},
      {"a write still arriving", {{0, "0123"}}, true, 4},
  };
  for (const auto& c : cases) {
    UploadTable t = table(4);
    for (const auto& [at, text] : c.writes) ASSERT_TRUE(put_stream(t, "s", at, text)) << c.why;
    if (c.under_way) {
      ASSERT_TRUE(t.stream_target("main", "s", 4, 4, 0).ok()) << c.why;
    }
    EXPECT_FALSE(t.take_stream("main", "s", c.length).ok()) << c.why;
    EXPECT_EQ(t.size(), 0u) << c.why;  // dropped
    EXPECT_EQ(t.held(), 0u) << c.why;
  }
}

// A write that fails (a full disk) leaves the upload with what came before it, which can
// still be taken; the bytes it may have touched do not count.
TEST_F(Uploads, AFailedStreamedWriteLeavesWhatCameBeforeIt) {
  UploadTable t = table(4);
  ASSERT_TRUE(put_stream(t, "s", 0, "0123"));
  ASSERT_TRUE(put_stream(t, "s", 4, "4567"));
  auto file = t.stream_target("main", "s", 6, 4, 0);
  ASSERT_TRUE(file.ok());
  ASSERT_FALSE((*file)->fill(6, 4, reader("ab")).ok());  // cut short
  ASSERT_TRUE(t.stream_received("main", "s", 6, 4, false).ok());
  EXPECT_EQ(t.size(), 1u);
  auto kept = t.take_stream("main", "s", 7);
  EXPECT_FALSE(kept.ok());  // byte 6 is not known to be there
  UploadTable u = table(4);
  ASSERT_TRUE(put_stream(u, "s", 0, "0123"));
  ASSERT_TRUE(put_stream(u, "s", 4, "4567"));
  ASSERT_TRUE(u.stream_target("main", "s", 8, 4, 0).ok());
  ASSERT_TRUE(u.stream_received("main", "s", 8, 4, false).ok());
  auto whole = u.take_stream("main", "s", 8);
  ASSERT_TRUE(whole.ok()) << whole.error().message;
  EXPECT_EQ(contents(**whole), "01234567");
}

// What it declares runs a step ahead of its furthest byte, counted against the bound
// beside the others; a write past what the bound lets it declare is refused, and the
// upload keeps what it had.
TEST_F(Uploads, AStreamedBodyDeclaresAStepAheadWithinTheBound) {
  constexpr std::size_t step = UploadTable::kStreamStep;
  UploadTable t(8, {folder_}, step + 10);
  ASSERT_TRUE(put_stream(t, "s", 0, "0123"));
  EXPECT_EQ(t.held(), step);
  EXPECT_FALSE(t.chunk_target("main", "k", 12, 0, 8, 0).ok());  // the bound is taken up to 10 bytes
  ASSERT_TRUE(t.chunk_target("main", "k", 10, 0, 8, 0).ok());
  t.drop("main", "k");
  ASSERT_TRUE(put_stream(t, "s", step - 4, "wxyz"));
  EXPECT_EQ(t.held(), step);
  // Past the step, where the bound has no step more: what each write needs, while it lasts.
  ASSERT_TRUE(put_stream(t, "s", step, "abcd"));
  EXPECT_EQ(t.held(), step + 4);
  ASSERT_TRUE(put_stream(t, "s", step + 4, "ef"));
  EXPECT_EQ(t.held(), step + 6);
  EXPECT_FALSE(put_stream(t, "s", step + 6, "ghijk"));  // would end at 11 past the step
  EXPECT_EQ(t.size(), 1u);
  EXPECT_EQ(t.held(), step + 6);
  auto kept = t.take_stream("main", "s", 4);  // the first run; a hole follows it
  ASSERT_TRUE(kept.ok()) << kept.error().message;
  EXPECT_EQ(contents(**kept), "0123");
}

TEST_F(Uploads, AStreamedBodyWaitsLongerForItsCommand) {
  UploadTable t = table(4);
  ASSERT_TRUE(put_stream(t, "s", 0, "0123", 0));
  ASSERT_TRUE(put(t, "k", 8, 0, "0123", 0));
  t.expire(UploadTable::kExpiryMs + 1);
  EXPECT_EQ(t.size(), 1u);  // the chunked one went, the streamed one waits for its save dialog
  EXPECT_EQ(t.next_expiry_ms(), UploadTable::kStreamExpiryMs + 1);
  t.expire(UploadTable::kStreamExpiryMs + 1);
  EXPECT_EQ(t.size(), 0u);
  EXPECT_EQ(left_behind(), std::vector<std::string>{});
}

namespace {

// What a page left in the table when it went.
enum class Left { chunked, streamed, chunk_being_read, write_being_read };

bool being_read(Left l) { return l == Left::chunk_being_read || l == Left::write_being_read; }

std::string id_of(const char* prefix, std::size_t i) {
  char id[32];
  std::snprintf(id, sizeof id, "%s%zu", prefix, i);
  return id;
}

}  // namespace

// A page that goes takes every upload of its own with it at once, beside another view's
// that stays: its files close (one that a write still being read holds closes when that
// write lets go), its room and its slots are free, and what was being read neither counts
// nor brings its upload back, nor can a late request of that page begin one anew.
TEST_F(Uploads, APageThatGoesTakesItsUploadsWithIt) {
  const struct {
    const char* why;
    std::vector<Left> left;
  } cases[] = {
      {"a chunked body half sent", {Left::chunked}},
      {"a take", {Left::streamed}},
      {"a take whose write is being read", {Left::write_being_read}},
      {"a chunk being read", {Left::chunk_being_read}},
      {"one of each", {Left::chunked, Left::streamed, Left::write_being_read, Left::chunk_being_read}},
      {"every slot but the other view's", std::vector<Left>(UploadTable::kMaxUploads - 1, Left::write_being_read)},
  };
  for (const auto& c : cases) {
    UploadTable t = table(4);
    ASSERT_TRUE(t.chunk_target("other", "kept", 8, 0, 4, 0).ok()) << c.why;
    std::vector<int> fds;
    std::vector<std::shared_ptr<BodyFile>> reading;
    for (std::size_t i = 0; i < c.left.size(); ++i) {
      const std::string id = id_of("p", i);
      std::shared_ptr<BodyFile> file;
      if (c.left[i] == Left::chunked || c.left[i] == Left::chunk_being_read) {
        file = t.chunk_target("main", id, 12, 4, 4, 0).value();
        ASSERT_TRUE(file->fill(4, 4, reader("4567")).ok()) << c.why;
        if (c.left[i] == Left::chunked) {
          ASSERT_TRUE(t.chunk_received("main", id, 4, 4).ok()) << c.why;
        }
      } else {
        file = t.stream_target("main", id, 0, 4, 0).value();
        ASSERT_TRUE(file->fill(0, 4, reader("take")).ok()) << c.why;
        ASSERT_TRUE(t.stream_received("main", id, 0, 4).ok()) << c.why;
        if (c.left[i] == Left::write_being_read) file = t.stream_target("main", id, 4, 4, 0).value();
      }
      fds.push_back(file->fd());
      if (being_read(c.left[i])) reading.push_back(std::move(file));
    }
    ASSERT_EQ(t.size(), 1 + c.left.size()) << c.why;
    if (c.left.size() + 1 == UploadTable::kMaxUploads) {
      EXPECT_FALSE(put_stream(t, "more", 0, "take")) << c.why;
    }

    t.drop_owner("main");

    EXPECT_EQ(t.size(), 1u) << c.why;
    EXPECT_EQ(t.held(), 8u) << c.why;
    for (std::size_t i = 0; i < c.left.size(); ++i) EXPECT_EQ(is_open(fds[i]), being_read(c.left[i])) << c.why << i;
    for (std::size_t i = 0, r = 0; i < c.left.size(); ++i) {
      const std::string id = id_of("p", i);
      if (c.left[i] == Left::write_being_read) {
        ASSERT_TRUE(reading[r++]->fill(4, 4, reader("more")).ok()) << c.why;
        EXPECT_FALSE(t.stream_received("main", id, 4, 4).ok()) << c.why;
      } else if (c.left[i] == Left::chunk_being_read) {
        ++r;
        EXPECT_FALSE(t.chunk_received("main", id, 4, 4).ok()) << c.why;
      }
      EXPECT_FALSE(t.take_stream("main", id, 4).ok()) << c.why;
      EXPECT_FALSE(t.take("main", id).ok()) << c.why;
      EXPECT_FALSE(t.stream_target("main", id, 0, 4, 0).ok()) << c.why;
      EXPECT_FALSE(t.chunk_target("main", id, 12, 0, 4, 0).ok()) << c.why;
    }
    EXPECT_EQ(t.size(), 1u) << c.why;
    EXPECT_EQ(t.held(), 8u) << c.why;
    reading.clear();
    for (int fd : fds) EXPECT_FALSE(is_open(fd)) << c.why;
    // The page's next document has every slot but the other view's.
    for (std::size_t i = 1; i < UploadTable::kMaxUploads; ++i)
      EXPECT_TRUE(put_stream(t, id_of("next", i), 0, "take")) << c.why << ": slot " << i;
    EXPECT_EQ(t.held(), 8 + (UploadTable::kMaxUploads - 1) * UploadTable::kStreamStep) << c.why;
    t.drop_owner("other");
    EXPECT_EQ(t.size(), UploadTable::kMaxUploads - 1) << c.why;  // the other view's page alone went
  }
  EXPECT_EQ(left_behind(), std::vector<std::string>{});
}

// A take that fits the bound once fits it again after a page that held one like it went.
TEST_F(Uploads, APageThatGoesGivesItsRoomBack) {
  constexpr std::size_t step = UploadTable::kStreamStep;
  // Room for one take's step and a little more, beside the other uploads.
  UploadTable t(4, {folder_}, step + step / 2);
  ASSERT_TRUE(put_stream(t, "lost", 0, "take"));
  EXPECT_FALSE(put_stream(t, "again", 0, "take"));
  EXPECT_EQ(t.size(), 1u);
  t.drop_owner("main");
  EXPECT_EQ(t.held(), 0u);
  ASSERT_TRUE(put_stream(t, "again", 0, "take"));
  EXPECT_EQ(t.held(), step);
}

// What a streamed upload declares follows what it holds: a write may end at most a step
// past its bytes (a muxer's room for a header it writes later), anywhere before them (its
// head rewritten), and one farther is refused, leaving the upload as it was; a first write
// that far begins nothing.
TEST_F(Uploads, AWriteFarPastWhatAStreamedBodyHoldsIsRefused) {
  constexpr std::size_t step = UploadTable::kStreamStep;
  constexpr std::size_t max = UploadTable::kMaxTotal;
  using Writes = std::vector<std::pair<std::size_t, std::string>>;
  const struct {
    const char* why;
    Writes before;
    std::size_t at;
    std::size_t length;
    bool taken;
  } cases[] = {
      {"one byte at the bound's last byte, first", {}, max - 1, 1, false},
      {"one byte at the bound's last byte, after a start", {{0, "0123"}}, max - 1, 1, false},
      {"a first write a step on", {}, step - 4, 4, true},
      {"a first write past a step", {}, step - 3, 4, false},
      {"a step past its bytes", {{0, "0123"}}, step, 4, true},
      {"a byte more than a step past them", {{0, "0123"}}, step + 1, 4, false},
      {"past a gap, a step past its bytes", {{0, "0123"}, {step, "4567"}}, step + 4, 4, true},
      {"past a gap, a byte more", {{0, "0123"}, {step, "4567"}}, step + 5, 4, false},
      {"the head rewritten", {{0, "0123"}, {4, "4567"}}, 0, 4, true},
      {"far past a body that is only a header", {{0, "0123"}}, 3 * step, 4, false},
      {"an offset that wraps", {{0, "0123"}}, SIZE_MAX - 1, 2, false},
  };
  for (const auto& c : cases) {
    UploadTable t = table(4);
    for (const auto& [at, text] : c.before) ASSERT_TRUE(put_stream(t, "s", at, text)) << c.why;
    const std::size_t held = t.held();
    const std::size_t count = t.size();
    auto file = t.stream_target("main", "s", c.at, c.length, 0);
    EXPECT_EQ(file.ok(), c.taken) << c.why;
    if (!file) {
      EXPECT_EQ(t.held(), held) << c.why;
      EXPECT_EQ(t.size(), count) << c.why;
      continue;
    }
    ASSERT_TRUE(t.stream_received("main", "s", c.at, c.length).ok()) << c.why;
    EXPECT_LE(t.held(), 2 * step + 8 + 4 * c.before.size()) << c.why;
  }
}

// A page that names offsets one after another, each as far as it may go, still declares
// no more than its bytes and two steps.
TEST_F(Uploads, WritesThatHopAheadDeclareNoMoreThanTheyHold) {
  constexpr std::size_t step = UploadTable::kStreamStep;
  UploadTable t = table(4);
  std::size_t stored = 0;
  for (int i = 0; i < 64; ++i) {
    ASSERT_TRUE(put_stream(t, "s", stored + step - 4, "hop!")) << i;
    stored += 4;
    EXPECT_FALSE(t.stream_target("main", "s", stored + step, 1, 0).ok()) << i;
    EXPECT_LE(t.held(), stored + 2 * step) << i;
  }
  // A chunked body still declares its total at its first chunk, wherever that is.
  ASSERT_TRUE(put(t, "k", 4 * step, 4 * step - 4, "last"));
  EXPECT_GE(t.held(), 4 * step);
}
