/*
 * Builds the status answer from one copy of the shared record, so every field comes from the same
 * moment.
 */
#include "plugins/placard/state.hpp"

namespace brevino::placard {

PluginStatus status_snapshot(const SharedState& state) {
  const StateRecord r = state.copy();
  PluginStatus s;
  s.initialized = r.initialized;
  s.platform = kPlatform;
  s.testing = r.configuration.is_testing;
  s.consent_status = r.consent_status;
  s.tracking_status = r.tracking_status;
  s.interstitial_ready = r.interstitial.ready();
  s.rewarded_ready = r.rewarded.ready();
  // A banner counts as visible when its slot is Ready.
  s.banner_visible = r.banner.slot.ready();
  return s;
}

}  // namespace brevino::placard
