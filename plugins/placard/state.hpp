// Everything the bridge knows, in one record behind one mutex. Every operation holds the
// lock only for a short copy or update.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "plugins/placard/models.hpp"

namespace brevino::placard {

struct AdSlot {
  enum class State { Initial = 0, Ready = 2, Destroyed = 5 };
  std::optional<std::string> loaded_ad_unit;
  State state = State::Initial;
  bool ready() const { return state == State::Ready; }
};

struct BannerSlot {
  AdSlot slot;
  BannerPosition position = BannerPosition::Bottom;  // kept for the mobile backends
  BannerSize size = BannerSize::Adaptive;
};

struct StateRecord {
  AdMobConfig configuration;
  AdUnitIds configured_ad_units;
  AdSlot interstitial;
  AdSlot rewarded;
  BannerSlot banner;
  bool initialized = false;
  ConsentStatus consent_status = ConsentStatus::Unknown;
  TrackingStatus tracking_status = TrackingStatus::NotAvailable;
};

class SharedState {
 public:
  explicit SharedState(AdMobConfig configuration) { record_.configuration = std::move(configuration); }
  SharedState(SharedState&& other) noexcept : record_(other.copy()) {}  // for managed state, before sharing
  SharedState& operator=(SharedState&&) = delete;

  // Runs `f` on the record under the lock; `f` must be short and must not call back here.
  template <typename F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(record_);
  }
  StateRecord copy() const {
    std::lock_guard lock(mutex_);
    return record_;
  }

 private:
  mutable std::mutex mutex_;
  StateRecord record_;
};

// One copy under the lock; the platform is this build's.
PluginStatus status_snapshot(const SharedState& state);

}  // namespace brevino::placard
