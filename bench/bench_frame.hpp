// Shared by the two start-up benchmark programs: the document-start script that reports
// the document's start (script message handler "benchStart") and the page's first
// animation frame ("benchFrame"), and the marks the runner reads to split the start into phases.
#pragma once

#include <time.h>

#include <cstdio>

inline constexpr const char* kFirstFrameScript =
    "window.webkit.messageHandlers.benchStart.postMessage('start');"
    "requestAnimationFrame(() => window.webkit.messageHandlers.benchFrame.postMessage('frame'));";
inline constexpr const char* kFirstFrameHandler = "benchFrame";
inline constexpr const char* kStartHandler = "benchStart";

// "mark NAME NANOSECONDS" on standard output, on the monotonic clock the runner times the
// spawn with.
inline long long bench_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}
inline void bench_mark(const char* name, long long at = bench_now()) {
  std::printf("mark %s %lld\n", name, at);
  std::fflush(stdout);
}
