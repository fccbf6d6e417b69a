// A prepared lyric source of one song: the parsed timeline of a companion
// file or of an embedded ID3 record, or why there is none. Made on worker
// threads; the timeline may be handed to the GUI thread, and whoever drops
// the last holder releases it.
#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

#include "zarn/lyric_timeline.h"

namespace zarn::qtquick {

using LyricTimelineHandle = std::shared_ptr<zarn_lyric_timeline>;

// Takes ownership; null stays null.
inline LyricTimelineHandle adoptLyricTimeline(zarn_lyric_timeline* timeline) {
  if (timeline == nullptr) return {};
  return LyricTimelineHandle(timeline, &zarn_lyric_timeline_free);
}

// Nothing (all empty), success (timeline and, for a companion, its path)
// or failure (error, and the path once a single companion was chosen).
struct ZarnLyricPreparation {
  LyricTimelineHandle timeline;
  QString path;
  QString error;
};

// The cancellation pair of background media checks: a flag the owner may
// set and a check the caller may answer; either may be absent.
using MediaCheckCancelFlag = std::shared_ptr<std::atomic_bool>;
using MediaCheckCancelled = std::function<bool()>;

inline bool mediaCheckCancelled(const MediaCheckCancelFlag& flag, const MediaCheckCancelled& cancelled) {
  return (flag && flag->load()) || (cancelled && cancelled());
}

}  // namespace zarn::qtquick
