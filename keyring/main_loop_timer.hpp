// The credential queue's timer and clock, on the default main loop, where its steps answer.
#pragma once

#include <cstdint>
#include <functional>

namespace brevino::keyring {

// Runs `task` on the main loop after `ms`; the returned function stops it, and is harmless
// after it ran.
std::function<void()> main_loop_timer(std::int64_t ms, std::function<void()> task);

// The main loop's monotonic clock, in milliseconds.
std::int64_t main_loop_clock_ms();

}  // namespace brevino::keyring
