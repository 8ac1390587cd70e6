// The file-system plugin's pure parts: the allow-list, the request headers, and the
// whole-or-nothing write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/files/atomic_write.hpp"
#include "shell/files/body_file.hpp"
#include "shell/files/unique_fd.hpp"
#include "shell/plugins/allowed_paths.hpp"
#include "shell/plugins/write_request.hpp"

namespace {
namespace fs = std::filesystem;
using namespace brevino::shell::plugins;
using brevino::shell::BodyFile;
using brevino::shell::Headers;

// ---- allow-list ----

struct PathCase {
  // asked is the path handed to is_allowed, and allowed is the expected answer.
  const char* asked;
  bool allowed;
};
class AllowList : public ::testing::TestWithParam<PathCase> {};

TEST_P(AllowList, OnlyTheChosenFileUnderAnySpelling) {
  AllowedPaths paths;
  ASSERT_TRUE(paths.allow("/home/u/Videos/Brevino 2026-03-05 14-07-09.mp4"));
  EXPECT_EQ(paths.is_allowed(GetParam().asked), GetParam().allowed) << GetParam().asked;
}

// The rows show is_allowed normalising before it compares. Doubled slashes, "." segments and a
// trailing slash still match, but ".." is refused rather than resolved, and case matters. A parent
// folder, an extra extension, a relative path, an empty path and root never match.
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

// allow refuses a relative path, one with "..", one with an embedded NUL (the 4-byte string keeps
// it) and root. After these refusals nothing is granted.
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
  // The headers sent with a write request; path is the expected decoded path.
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

// The path header is percent-decoded ("%2F" to "/", "%20" to a space, "%25" to "%"), and a path
// without escapes is taken as it is. Header order does not matter, and options must be a JSON
// object or null.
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
  // Each test gets its own folder named after the pid and test name. The folder is removed first
  // in case an earlier run left it behind.
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');  // a parameterised test's name
    dir_ = fs::temp_directory_path() / ("brevino-write-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Reads the whole file as binary; a missing file gives an empty string because the stream fails.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // File names directly in the test folder, used to show that no temporary or stray file remains.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    return out;
  }
  // Views the string's bytes as the span write_file_atomically takes, without copying.
  static std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
  }
  fs::path dir_;
};

TEST_F(AtomicWrite, FoldersThatCannotTakeTheFileFailWithTheReason) {
  std::ofstream(dir_ / "plain") << "x";
  fs::create_directory(dir_ / "sub");
  struct Case {
    fs::path path;
    const char* reason;
  };
  // Each path must fail with its reason in the message. A missing parent, a plain file as parent
  // and an existing folder as target are refused, as is a /proc entry that cannot be written. A
  // relative path and one ending in "/" are refused as not absolute file paths.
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
  // Nothing is created by the failures: no missing folder, only plain and sub in the test folder,
  // and sub still empty.
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  EXPECT_EQ(entries().size(), 2u);  // plain, sub
  EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
}

TEST_F(AtomicWrite, ANameNearTheLengthLimitStillWrites) {
  // 255 bytes is the usual file-name limit on Linux file systems, so any temporary file must get a
  // name that fits even when the target's name is this long.
  const auto target = dir_ / std::string(255, 'n');
  ASSERT_TRUE(write_file_atomically(target.string(), bytes("ok")).ok());
  EXPECT_EQ(read(target), "ok");
}

// ---- atomic write from a body's file ----

// Where the bytes of a write come from: memory; a body file on the target's file system
// (linked in); one on another file system (copied by the kernel); a file with a name (copied).
enum class From { kMemory, kFileHere, kFileElsewhere, kNamedFile };

// Runs the same write tests over each byte source. Source::write performs the write to a given
// path, and ino is the source file's inode, used to tell a link from a copy.
class AtomicWriteFrom : public AtomicWrite, public ::testing::WithParamInterface<From> {
 protected:
  struct Source {
    std::function<brevino::Status(const std::string&)> write;
    ino_t ino = 0;  // the file's, when the bytes are in one
  };
  void TearDown() override {
    // The body file and the named file's descriptor are released before their folders are removed.
    body_.reset();
    named_.reset();
    for (const auto& f : folders_) fs::remove_all(f);
    AtomicWrite::TearDown();
  }
  // The bytes as the parameter says; none where this machine has no other file system.
  std::optional<Source> source(const std::string& data) {
    switch (GetParam()) {
      case From::kMemory:
        // The memory source captures data by reference, so it is only valid while the caller's
        // string lives.
        return Source{[this, &data](const std::string& path) { return write_file_atomically(path, bytes(data)); }};
      case From::kFileHere: return body_in(dir_.string() + "-cache", data);
      case From::kFileElsewhere: {
        struct stat shm {
        }, here{};
        // /dev/shm is used only if it exists, is writable and lies on a different device (st_dev)
        // from the test folder. Otherwise nullopt makes the test skip.
        if (::stat("/dev/shm", &shm) != 0 || ::access("/dev/shm", W_OK) != 0 || ::stat(dir_.c_str(), &here) != 0 ||
            shm.st_dev == here.st_dev)
          return std::nullopt;
        return body_in("/dev/shm/" + dir_.filename().string(), data);
      }
      case From::kNamedFile: {
        // The data goes to a sibling file registered for removal. named_ owns its read-only
        // descriptor, and that descriptor is the source.
        const fs::path file = dir_.string() + "-named";
        folders_.push_back(file);
        std::ofstream(file, std::ios::binary) << data;
        named_ = std::make_unique<brevino::shell::UniqueFd>(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        return from_fd(named_->get(), data.size());
      }
    }
    return std::nullopt;
  }
  // Whatever the body's folder shows after the write: nothing.
  std::vector<std::string> left_in_body_folder() const {
    std::vector<std::string> out;
    // folders_ holds the body folders and the named file. is_directory skips the named file, and
    // the error_code overload keeps a folder that has vanished from throwing.
    for (const auto& f : folders_) {
      std::error_code ec;
      if (fs::is_directory(f))
        for (const auto& e : fs::directory_iterator(f, ec)) out.push_back(e.path().string());
    }
    return out;
  }

 private:
  // Creates a BodyFile in folder sized for data and fills it from offset 0. The callback copies
  // the next chunk of at most into.size() bytes and advances at, and body_ keeps the file open for
  // the write.
  Source body_in(const std::string& folder, const std::string& data) {
    folders_.push_back(folder);
    auto file = BodyFile::create({folder}, data.size());
    EXPECT_TRUE(file.ok()) << file.error().message;
    // After a failed create, the recorded failure stands and an empty Source is returned.
    if (!file) return {};
    std::size_t at = 0;
    const auto st = (*file)->fill(0, data.size(), [&](std::span<std::uint8_t> into) -> brevino::Result<std::size_t> {
      const std::size_t n = std::min(into.size(), data.size() - at);
      std::memcpy(into.data(), data.data() + at, n);
      at += n;
      return n;
    });
    EXPECT_TRUE(st.ok());
    body_ = std::move(file).value();
    return from_fd(body_->fd(), body_->size());
  }
  static Source from_fd(int fd, std::size_t size) {
    struct stat st {};
    ::fstat(fd, &st);
    return Source{[fd, size](const std::string& path) { return write_file_atomically(path, fd, size); }, st.st_ino};
  }
  std::shared_ptr<BodyFile> body_;
  std::unique_ptr<brevino::shell::UniqueFd> named_;
  std::vector<fs::path> folders_;
};

// Gives each source a readable suffix for the parameterised test names.
std::string from_name(const ::testing::TestParamInfo<From>& info) {
  switch (info.param) {
    case From::kMemory: return "Memory";
    case From::kFileHere: return "FileOnTheTargetsFileSystem";
    case From::kFileElsewhere: return "FileOnAnotherFileSystem";
    case From::kNamedFile: return "NamedFile";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Sources, AtomicWriteFrom,
                         ::testing::Values(From::kMemory, From::kFileHere, From::kFileElsewhere, From::kNamedFile),
                         from_name);

TEST_P(AtomicWriteFrom, StoresExactlyTheBytesWithTheModesAFileGetsAndLeavesNothing) {
  // 3 MiB plus 7 bytes, filled with a position-dependent pattern, so a dropped, repeated or
  // misplaced chunk changes the content.
  std::string data(3 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) ^ (i >> 9));
  auto from = source(data);
  if (!from) GTEST_SKIP() << "no other file system for the body here";
  const auto target = dir_ / "video.mp4";
  const auto st = from->write(target.string());
  ASSERT_TRUE(st.ok()) << st.error().message;
  EXPECT_EQ(read(target), data);
  EXPECT_EQ(entries(), std::vector<std::string>{"video.mp4"});
  EXPECT_EQ(left_in_body_folder(), std::vector<std::string>{});
  // Linked only where the body's own file can become the target; copied elsewhere.
  EXPECT_EQ(fs::hard_link_count(target), 1u);
  struct stat written {};
  ASSERT_EQ(::stat(target.c_str(), &written), 0);
  // For a body on the target's file system, the target is that same inode, and a link count of 1
  // shows the body's own name is gone. Other file-backed sources must give a new inode.
  if (GetParam() == From::kFileHere) {
    EXPECT_EQ(written.st_ino, from->ino);
  } else if (GetParam() != From::kMemory) {
    EXPECT_NE(written.st_ino, from->ino);
  }
  // A new file has what the umask leaves of read and write for all.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // For example, a umask of 022 gives 0644.
  EXPECT_EQ(written.st_mode & 07777, 0666u & ~mask);
}

TEST_P(AtomicWriteFrom, ReplacesAnExistingFileAndKeepsItsPermissions) {
  const auto target = dir_ / "v.webm";
  std::ofstream(target) << "old contents that are longer than the new ones";
  // The existing target is 0640 (owner read and write, group read), and that mode must survive the
  // replacement. Its longer old contents must be gone entirely.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  auto from = source("new");
  if (!from) GTEST_SKIP() << "no other file system for the body here";
  ASSERT_TRUE(from->write(target.string()).ok());
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(entries(), std::vector<std::string>{"v.webm"});
  if (GetParam() == From::kMemory) {  // an upload is never empty; a body in memory may be
    // An empty span writes a zero-length file.
    ASSERT_TRUE(write_file_atomically(target.string(), {}).ok());
    EXPECT_EQ(fs::file_size(target), 0u);
  }
}

// The sources whose bytes are written (a link writes none, so no size limit stops it).
class AtomicWriteCopying : public AtomicWriteFrom {};
// kFileHere is left out because a link writes no bytes for the size limit to stop.
INSTANTIATE_TEST_SUITE_P(Sources, AtomicWriteCopying,
                         ::testing::Values(From::kMemory, From::kFileElsewhere, From::kNamedFile), from_name);

TEST_P(AtomicWriteCopying, AFailedWriteLeavesTheOldFileAndNothingElse) {
  const auto target = dir_ / "v.mp4";
  std::ofstream(target) << "what was there";
  const std::string data(1024 * 1024, 'x');
  auto from = source(data);
  if (!from) GTEST_SKIP() << "no other file system for the body here";
  // The file-size limit makes the write fail half-way, as a full disk would.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 64 * 1024;
  // Passing RLIMIT_FSIZE raises SIGXFSZ, which would end the process. Ignored, it turns into a
  // failed write instead. The 64 KiB limit is well under the 1 MiB of data.
  auto* previous = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto st = from->write(target.string());
  // The old limit and handler are restored before any assertion, so a failing check does not leave
  // them in place for later tests.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  ASSERT_FALSE(st.ok());
  // The error names the target, the old contents survive, and no temporary file is left beside it.
  EXPECT_NE(st.error().message.find(target.string()), std::string::npos) << st.error().message;
  EXPECT_EQ(read(target), "what was there");
  EXPECT_EQ(entries(), std::vector<std::string>{"v.mp4"});
}

// A file that does not hold what the request says is no body to write.
TEST_F(AtomicWrite, ABodyFileOfAnotherSizeIsRefused) {
  const std::string folder = dir_.string() + "-cache";
  auto file = BodyFile::create({folder}, 8);
  ASSERT_TRUE(file.ok());
  // Only 4 of the 8 bytes announced for the body are written.
  ASSERT_EQ(::pwrite((*file)->fd(), "1234", 4, 0), 4);  // half of it
  const auto target = dir_ / "v.mp4";
  // Sizes 5, 8 and 3 are each refused as not whole, and neither a target nor a temporary file
  // appears.
  for (const std::size_t size : {std::size_t{4} + 1, std::size_t{8}, std::size_t{3}}) {
    const auto st = write_file_atomically(target.string(), (*file)->fd(), size);
    ASSERT_FALSE(st.ok()) << size;
    EXPECT_NE(st.error().message.find("not whole"), std::string::npos) << st.error().message;
  }
  EXPECT_TRUE(entries().empty());
  // The body is released before its folder is removed.
  file->reset();
  fs::remove_all(folder);
}

// The program ends during a write: the temporary file is gone as soon as the writes are
// given up, whether or not the writing thread has returned yet, and no write starts after.
// So for bytes in memory, and for a body file linked in or copied.
TEST_P(AtomicWriteFrom, WritesGivenUpLeaveNoTemporaryFileAndNoPartialTarget) {
  const auto target = dir_ / "big.mp4";
  // 512 MiB, so the write is likely still running when the loop below sees its ".part" file.
  const std::string data(std::size_t{512} << 20, 'v');
  auto from = source(data);
  if (!from) GTEST_SKIP() << "no other file system for the body here";
  brevino::Status st = brevino::ok_status();
  std::atomic<bool> returned{false};
  std::thread writer([&] {
    st = from->write(target.string());
    returned = true;
  });
  bool seen = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Busy-polls the folder for a ".part" entry until one is seen, the writer returns, or 30 seconds
  // pass.
  while (!seen && !returned && std::chrono::steady_clock::now() < until) {
    for (const auto& name : entries()) seen = seen || name.ends_with(".part");
  }
  abandon_writes();
  // If a temporary file was seen while the writer was still running, none may remain right after
  // abandon_writes, even before the writer returns.
  if (seen && !returned) {
    for (const auto& name : entries()) EXPECT_FALSE(name.ends_with(".part")) << name;
  }
  writer.join();
  // After abandon_writes, a new write must fail with "closing". It is checked only after
  // allow_writes_again so a failed assertion cannot leave writes blocked for later tests.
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
  // With writes allowed again, a write to the same target must succeed.
  ASSERT_TRUE(write_file_atomically(target.string(), bytes("again")).ok());
}

}  // namespace
