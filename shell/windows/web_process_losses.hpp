// What a window does when its web process ends under it (a crash, the kernel's
// out-of-memory killer, a kill): load its page again, unless the losses come so
// often that loading again would only loop; then the program gives up.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace brevino::shell {

class WebProcessLosses {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Decision { reload, give_up };

  // Up to `bound` losses within `window` are each answered by a reload; the next one
  // within the same `window` gives up.
  static constexpr std::size_t kBound = 3;
  static constexpr Clock::duration kWindow = std::chrono::seconds(60);

  explicit WebProcessLosses(std::size_t bound = kBound, Clock::duration window = kWindow)
      : bound_(bound), window_(window) {}

  Decision lost(Clock::time_point now);

  // Losses within the window before `now` that count towards the bound.
  std::size_t recent() const { return times_.size(); }

 private:
  std::size_t bound_;
  Clock::duration window_;
  std::deque<Clock::time_point> times_;
};

}  // namespace brevino::shell
