// Times process start -> the page's first animation frame ("first-frame" on standard
// output) for the product harness and the bare WebKitGTK program: one warm-up run each,
// then RUNS pairs, the order inside a pair alternating (product first, then bare first)
// so that neither is always the one that starts on a machine the other just left. The
// figure is the median of the pairs' ratios, which a load that changes over seconds
// moves far less than it moves either median, with its quartiles as the spread; the
// phases between the programs' marks ("mark NAME NS", bench_frame.hpp) show where the
// time goes. Then the stripped size of the product executable.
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
#include <utility>
#include <vector>

extern char** environ;

namespace {

struct Run {
  double ms = -1;                                     // spawn -> first frame; negative on failure
  std::vector<std::pair<std::string, double>> marks;  // name, ms since spawn
};

long long ns_of(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// The marks of the lines read so far, in ms since t0 (the runner's clock is the same
// monotonic clock as the programs').
void read_marks(const std::string& got, long long t0, Run& run) {
  run.marks.clear();
  std::size_t at = 0;
  while ((at = got.find("mark ", at)) != std::string::npos) {
    const std::size_t eol = got.find('\n', at);
    if (eol == std::string::npos) break;
    char name[64];
    long long ns = 0;
    if (std::sscanf(got.c_str() + at, "mark %63s %lld", name, &ns) == 2)
      run.marks.emplace_back(name, static_cast<double>(ns - t0) / 1e6);
    at = eol;
  }
}

Run time_one(const std::vector<std::string>& args) {
  int fds[2];
  Run run;
  if (pipe(fds) != 0) return run;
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
    return run;
  }
  std::string got;
  char buf[256];
  while (true) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
    if (got.find("first-frame") != std::string::npos) {
      run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  read_marks(got, ns_of(t0), run);
  return run;
}

// The q-quantile of v, interpolated between neighbours.
double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double at = q * static_cast<double>(v.size() - 1);
  const auto lo = static_cast<std::size_t>(at);
  const std::size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}
double median(const std::vector<double>& v) { return quantile(v, 0.5); }

// The phases of a run: from spawn to each mark, mark to mark, and the last mark to the
// first frame, named "FROM-TO".
std::vector<std::pair<std::string, double>> phases(const Run& run) {
  std::vector<std::pair<std::string, double>> out;
  std::string from = "spawn";
  double at = 0;
  for (const auto& [name, ms] : run.marks) {
    out.emplace_back(from + "-" + name, ms - at);
    from = name;
    at = ms;
  }
  out.emplace_back(from + "-frame", run.ms - at);
  return out;
}

void print_phases(const char* who, const std::vector<Run>& runs) {
  if (runs.empty()) return;
  const auto names = phases(runs.front());
  std::printf("  %-8s", who);
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::vector<double> v;
    for (const auto& r : runs) {
      const auto p = phases(r);
      if (p.size() == names.size()) v.push_back(p[i].second);
    }
    std::printf("  %s %.1f", names[i].first.c_str(), median(v));
  }
  std::printf("\n");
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
  std::vector<Run> ours, theirs;
  std::vector<double> a, b, ratios;
  for (int i = 0; i < runs; ++i) {
    Run x, y;
    if (i % 2 == 0) {
      x = time_one(product);
      y = time_one(bare);
    } else {
      y = time_one(bare);
      x = time_one(product);
    }
    if (x.ms < 0 || y.ms < 0) {
      std::fprintf(stderr, "run %d failed (brevino %.1f, bare %.1f)\n", i, x.ms, y.ms);
      return 1;
    }
    a.push_back(x.ms);
    b.push_back(y.ms);
    ratios.push_back(x.ms / y.ms);
    std::printf("run %2d: brevino %7.1f ms   bare WebKitGTK %7.1f ms   ratio %.3f%s\n", i + 1, x.ms, y.ms, x.ms / y.ms,
                i % 2 ? "   (bare first)" : "");
    ours.push_back(std::move(x));
    theirs.push_back(std::move(y));
  }
  const double ma = median(a), mb = median(b);
  std::printf(
      "median start-up to first animation frame (%d runs): brevino %.1f ms, bare WebKitGTK %.1f ms, ratio %.3f\n", runs,
      ma, mb, ma / mb);
  std::printf("spread: brevino %.1f-%.1f ms (quartiles %.1f-%.1f), bare %.1f-%.1f ms (quartiles %.1f-%.1f)\n",
              quantile(a, 0), quantile(a, 1), quantile(a, 0.25), quantile(a, 0.75), quantile(b, 0), quantile(b, 1),
              quantile(b, 0.25), quantile(b, 0.75));
  const auto faster = std::count_if(ratios.begin(), ratios.end(), [](double r) { return r < 1.0; });
  std::printf(
      "paired ratio brevino / bare: median %.3f, quartiles %.3f-%.3f, range %.3f-%.3f; brevino first to its frame in "
      "%ld of %d pairs\n",
      median(ratios), quantile(ratios, 0.25), quantile(ratios, 0.75), quantile(ratios, 0), quantile(ratios, 1),
      static_cast<long>(faster), runs);
  std::printf("median phases (ms):\n");
  print_phases("brevino", ours);
  print_phases("bare", theirs);
  const long size = stripped_size(argv[4]);
  std::printf("stripped executable: %ld bytes (%.2f MiB)\n", size, static_cast<double>(size) / 1048576.0);
  return 0;
}
