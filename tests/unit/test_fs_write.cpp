// The file-system plugin's pure parts: the allow-list, the request headers, and the
// whole-or-nothing write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/plugins/allowed_paths.hpp"
#include "shell/plugins/atomic_write.hpp"
#include "shell/plugins/write_request.hpp"

namespace {
namespace fs = std::filesystem;
using namespace brevino::shell::plugins;
using brevino::shell::Headers;

// ---- allow-list ----

struct PathCase {
  const char* asked;
  bool allowed;
};
class AllowList : public ::testing::TestWithParam<PathCase> {};

TEST_P(AllowList, OnlyTheChosenFileUnderAnySpelling) {
  AllowedPaths paths;
  ASSERT_TRUE(paths.allow("/home/u/Videos/Brevino 2026-03-05 14-07-09.mp4"));
  EXPECT_EQ(paths.is_allowed(GetParam().asked), GetParam().allowed) << GetParam().asked;
}

INSTANTIATE_TEST_SUITE_P(Paths, AllowList,
                         ::testing::Values(PathCase{"/home/u/Videos/Brevino 2026-03-05 14-07-09.mp4", true},
                                           PathCase{"/home/u//Videos/./Brevino 2026-03-05 14-07-09.mp4", true},
                                           PathCase{"/home/u/Videos/Brevino 2026-03-05 14-07-09.mp4/", true},
                                           PathCase{"/home/u/Videos/x/../Brevino 2026-03-05 14-07-09.mp4", false},
                                           PathCase{"/home/u/Videos/Brevino 2026-03-05 14-07-09.mp4.sh", false},
                                           PathCase{"/home/u/Videos", false}, PathCase{"/home/u/Videos/", false},
                                           PathCase{"home/u/Videos/Brevino 2026-03-05 14-07-09.mp4", false},
                                           PathCase{"/home/u/videos/Brevino 2026-03-05 14-07-09.mp4", false},
                                           PathCase{"", false}, PathCase{"/", false}));

TEST(AllowListAdd, RefusesPathsWithoutANormalForm) {
  AllowedPaths paths;
  EXPECT_FALSE(paths.allow("relative.mp4"));
  EXPECT_FALSE(paths.allow("/a/../etc/passwd"));
  EXPECT_FALSE(paths.allow(std::string("/a\0b", 4)));
  EXPECT_FALSE(paths.allow("/"));
  EXPECT_FALSE(paths.is_allowed("/etc/passwd"));
}

// ---- headers ----

struct HeaderCase {
  Headers headers;
  const char* path;  // null: refused
};
class WriteHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(WriteHeaders, DecodeOrRefuse) {
  const auto r = decode_write_headers(GetParam().headers);
  if (GetParam().path) {
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->path, GetParam().path);
  } else {
    EXPECT_FALSE(r.ok());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, WriteHeaders,
    ::testing::Values(HeaderCase{{{"path", "%2Ftmp%2FBrevino%202026-03-05%2014-07-09.mp4"}, {"options", "{}"}},
                                 "/tmp/Brevino 2026-03-05 14-07-09.mp4"},
                      HeaderCase{{{"path", "%2Fm%C3%BAsica%2Fa.webm"}, {"options", "null"}}, "/m\xc3\xbasica/a.webm"},
                      HeaderCase{{{"options", "{\"append\":false,\"create\":true}"}, {"path", "/plain/a.mp4"}},
                                 "/plain/a.mp4"},
                      HeaderCase{{{"path", "%2Fa%25b"}, {"options", "{}"}}, "/a%b"},
                      // missing or malformed
                      HeaderCase{{{"options", "{}"}}, nullptr}, HeaderCase{{{"path", "%2Ftmp%2Fa"}}, nullptr},
                      HeaderCase{{{"path", ""}, {"options", "{}"}}, nullptr},
                      HeaderCase{{{"path", "%2Ftmp%2"}, {"options", "{}"}}, nullptr},
                      HeaderCase{{{"path", "%2Ftmp%zz"}, {"options", "{}"}}, nullptr},
                      HeaderCase{{{"path", "%2Ftmp%00x"}, {"options", "{}"}}, nullptr},
                      HeaderCase{{{"path", "%2Fa"}, {"options", "not json"}}, nullptr},
                      HeaderCase{{{"path", "%2Fa"}, {"options", "[1]"}}, nullptr},
                      HeaderCase{{{"path", "%2Fa"}, {"options", "\"{}\""}}, nullptr},
                      // options that ask for something else than a whole new file
                      HeaderCase{{{"path", "%2Fa"}, {"options", "{\"append\":true}"}}, nullptr},
                      HeaderCase{{{"path", "%2Fa"}, {"options", "{\"baseDir\":8}"}}, nullptr},
                      HeaderCase{{{"path", "%2Fa"}, {"options", "{\"create\":false}"}}, nullptr}));

// ---- atomic write ----

class AtomicWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("brevino-write-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    return out;
  }
  static std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
  }
  fs::path dir_;
};

TEST_F(AtomicWrite, StoresExactlyTheBytesAndLeavesNoTemporaryFile) {
  std::string data(3 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) ^ (i >> 9));
  const auto target = dir_ / "video.mp4";
  ASSERT_TRUE(write_file_atomically(target.string(), bytes(data)).ok());
  EXPECT_EQ(read(target), data);
  EXPECT_EQ(entries(), std::vector<std::string>{"video.mp4"});
}

TEST_F(AtomicWrite, ReplacesAnExistingFileAndKeepsItsPermissions) {
  const auto target = dir_ / "v.webm";
  std::ofstream(target) << "old contents that are longer than the new ones";
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(write_file_atomically(target.string(), bytes("new")).ok());
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(write_file_atomically(target.string(), {}).ok());
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(AtomicWrite, AFailedWriteLeavesTheOldFileAndNothingElse) {
  const auto target = dir_ / "v.mp4";
  std::ofstream(target) << "what was there";
  // The file-size limit makes the write fail half-way, as a full disk would.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 64 * 1024;
  auto* previous = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string data(1024 * 1024, 'x');
  const auto st = write_file_atomically(target.string(), bytes(data));
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().message.find(target.string()), std::string::npos) << st.error().message;
  EXPECT_EQ(read(target), "what was there");
  EXPECT_EQ(entries(), std::vector<std::string>{"v.mp4"});
}

TEST_F(AtomicWrite, FoldersThatCannotTakeTheFileFailWithTheReason) {
  std::ofstream(dir_ / "plain") << "x";
  fs::create_directory(dir_ / "sub");
  struct Case {
    fs::path path;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {dir_ / "missing" / "v.mp4", "does not exist"},
      {dir_ / "plain" / "v.mp4", "is not a folder"},
      {dir_ / "sub", "is a folder"},
      {"/proc/self/v.mp4", "not writable"},
      {"relative/v.mp4", "not an absolute file path"},
      {dir_.string() + "/", "not an absolute file path"},
  };
  for (const auto& c : cases) {
    const auto st = write_file_atomically(c.path.string(), bytes("data"));
    ASSERT_FALSE(st.ok()) << c.path;
    EXPECT_NE(st.error().message.find(c.reason), std::string::npos) << st.error().message;
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  EXPECT_EQ(entries().size(), 2u);  // plain, sub
  EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
}

TEST_F(AtomicWrite, ANameNearTheLengthLimitStillWrites) {
  const auto target = dir_ / std::string(255, 'n');
  ASSERT_TRUE(write_file_atomically(target.string(), bytes("ok")).ok());
  EXPECT_EQ(read(target), "ok");
}

// The program ends during a write: the temporary file is gone as soon as the writes are
// given up, whether or not the writing thread has returned yet, and no write starts after.
TEST_F(AtomicWrite, WritesGivenUpLeaveNoTemporaryFileAndNoPartialTarget) {
  const auto target = dir_ / "big.mp4";
  const std::string data(std::size_t{512} << 20, 'v');
  brevino::Status st = brevino::ok_status();
  std::atomic<bool> returned{false};
  std::thread writer([&] {
    st = write_file_atomically(target.string(), bytes(data));
    returned = true;
  });
  bool seen = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!seen && !returned && std::chrono::steady_clock::now() < until) {
    for (const auto& name : entries()) seen = seen || name.ends_with(".part");
  }
  abandon_writes();
  if (seen && !returned) {
    for (const auto& name : entries()) EXPECT_FALSE(name.ends_with(".part")) << name;
  }
  writer.join();
  const auto later = write_file_atomically((dir_ / "later.mp4").string(), bytes("x"));
  allow_writes_again();
  ASSERT_FALSE(later.ok());
  EXPECT_NE(later.error().message.find("closing"), std::string::npos) << later.error().message;
  // Whole or nothing, never a part.
  if (st.ok()) {
    EXPECT_EQ(fs::file_size(target), data.size());
    EXPECT_EQ(entries(), std::vector<std::string>{"big.mp4"});
  } else {
    EXPECT_NE(st.error().message.find("closing"), std::string::npos) << st.error().message;
    EXPECT_TRUE(entries().empty());
  }
  ASSERT_TRUE(write_file_atomically(target.string(), bytes("again")).ok());
}

}  // namespace
