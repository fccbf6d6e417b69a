// Next and Previous between performances, and ending the loaded song early
// as sung.
#include <QDateTime>

#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {

// Needs a loaded song whose performance has begun; one already marked completed is refused.
bool ZarnQtQuickOperatorState::canStopAndMarkPlayed() const {
  return core() != nullptr && zarn_core_current_song_id(core()) > 0 && currentPerformanceStarted_ &&
         !currentPerformanceCompleted_;
}

void ZarnQtQuickOperatorState::nextPerformance() {
  writeSessionTraceEvent(QStringLiteral("operator.nextPerformance"),
                         {{QStringLiteral("playback"), playbackStatus_},
                          {QStringLiteral("queue"), queueRows_.size()},
                          {QStringLiteral("selected"), selectedSingerIndex_}});
  if (!ensureEventChangeAllowed()) return;
  // Read before the advance, which may change the core's status. A song that was not playing
  // leaves the next one loaded but not started.
  const bool wasPlaying = qstrcmp(zarn_core_playback_status(core()), "playing") == 0;
  if (advanceToNextEligibleSinger()) {
    if (wasPlaying && zarn_core_play(core()) == 1) currentPerformanceStarted_ = true;
    status_ = tr("Advanced to next performance");
  } else {
    status_ = tr("No next performance");
  }
  refreshPublishedState();
}

void ZarnQtQuickOperatorState::previousPerformance() {
  if (core() == nullptr) return;
  const qint64 now = rotationClock_ ? rotationClock_() : QDateTime::currentMSecsSinceEpoch();
  // At 45000 ms the first press restarts the song. A second press 2 seconds later finds the
  // position above 1000 again, but only 2000 ms since the restart, so it goes on to history. The
  // restart skips the event check.
  if (!currentPath_.isEmpty() && playbackPositionMilliseconds_ > 1000 && now - lastPreviousRestartAt_ > 3000) {
    lastPreviousRestartAt_ = now;
    seekPlayback(0);
    status_ = tr("Restarted current song; press Previous again for history");
    emit changed();
    return;
  }
  if (!ensureEventChangeAllowed()) return;
  if (zarn_core_previous(core()) == 1) {
    resetSessionTimeline();
    // With no pending queue entry, armedPreviewRow can show the performance brought back here
    // instead of a queue row.
    pendingTopQueueId_ = 0;
    currentPerformanceArmed_ = true;
    currentPerformanceStarted_ = false;
    currentPerformanceCompleted_ = false;
    currentMediaReloadPending_ = true;
    status_ = tr("Returned to previous performance");
  } else {
    status_ = tr("No previous performance");
  }
  refreshPublishedState();
}

void ZarnQtQuickOperatorState::stopAndMarkPlayed(int expectedSongId) {
  if (!canStopAndMarkPlayed()) return;
  // Zero accepts whichever song is loaded; another id must match, so a late request cannot end a
  // different song.
  if (expectedSongId != 0 && expectedSongId != zarn_core_current_song_id(core())) return;
  continueRotationAfterPerformance_ = false;
  completeCurrentPerformance(tr("Playback stopped and marked played"));
}

}  // namespace zarn::qtquick
