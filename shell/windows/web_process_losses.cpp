/*
 * Keeps loss times in a sliding window, dropping stale ones before counting the new loss towards
 * the bound.
 */
#include "shell/windows/web_process_losses.hpp"

namespace brevino::shell {

WebProcessLosses::Decision WebProcessLosses::lost(Clock::time_point now) {
  while (!times_.empty() && now - times_.front() >= window_) times_.pop_front();
  times_.push_back(now);
  return times_.size() > bound_ ? Decision::give_up : Decision::reload;
}

}  // namespace brevino::shell
