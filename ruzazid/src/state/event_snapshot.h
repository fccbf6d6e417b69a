// Owns one event snapshot of the core: everything a refresh builds its rows
// from, copied under a single lock so that no row mixes two states.
#pragma once

#include <memory>

#include "zarn/snapshot.h"

namespace zarn::qtquick {

struct EventSnapshotRelease {
  void operator()(zarn_event_snapshot* snapshot) const { zarn_event_snapshot_free(snapshot); }
};

using EventSnapshot = std::unique_ptr<zarn_event_snapshot, EventSnapshotRelease>;

}  // namespace zarn::qtquick
