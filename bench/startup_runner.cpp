// Times process start -> the page's first animation frame ("first-frame" on standard
// output) for the product harness and the bare WebKitGTK program, alternating, one
// warm-up run each and then RUNS measured runs; prints both medians and their ratio,
// and the stripped size of the product executable.
//   startup-runner <brevino-bench-app> <bare-webkit> <dist-dir> <brevino executable> [RUNS]
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Milliseconds from spawn to the "first-frame" line; negative on failure.
double time_one(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  std::string got;
  char buf[256];
  double ms = -1;
  while (true) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
    if (got.find("first-frame") != std::string::npos) {
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const auto n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

long stripped_size(const std::string& exe) {
  const std::string out = "/tmp/brevino-stripped-" + std::to_string(getpid());
  const std::string cmd = "strip -o '" + out + "' '" + exe + "'";
  if (std::system(cmd.c_str()) != 0) return -1;
  struct stat st {};
  const long size = stat(out.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
  unlink(out.c_str());
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: startup-runner <brevino-bench-app> <bare-webkit> <dist-dir> <brevino> [RUNS]\n");
    return 2;
  }
  const int runs = argc > 5 ? std::atoi(argv[5]) : 10;
  const std::vector<std::string> product = {argv[1]};
  const std::vector<std::string> bare = {argv[2], argv[3]};
  time_one(product);  // warm-up: file cache, fontconfig cache, storage folders
  time_one(bare);
  std::vector<double> a, b;
  for (int i = 0; i < runs; ++i) {
    const double x = time_one(product), y = time_one(bare);
    if (x < 0 || y < 0) {
      std::fprintf(stderr, "run %d failed (brevino %.1f, bare %.1f)\n", i, x, y);
      return 1;
    }
    a.push_back(x);
    b.push_back(y);
    std::printf("run %2d: brevino %7.1f ms   bare WebKitGTK %7.1f ms\n", i + 1, x, y);
  }
  const double ma = median(a), mb = median(b);
  std::printf(
      "median start-up to first animation frame (%d runs): brevino %.1f ms, bare WebKitGTK %.1f ms, ratio %.3f\n", runs,
      ma, mb, ma / mb);
  const long size = stripped_size(argv[4]);
  std::printf("stripped executable: %ld bytes (%.2f MiB)\n", size, static_cast<double>(size) / 1048576.0);
  return 0;
}
