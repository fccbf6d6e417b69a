// The armed preview (the song Play would start) and the selected singer's
// preview, computed on each read from the rows and the loaded performance.
#include <QSet>

#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {

// A singer without a stored state counts as Ready.
QString ZarnQtQuickOperatorState::singerStateOf(int singerId) const {
  return singerStates_.value(singerId, QStringLiteral("Ready"));
}

// Playing is not required: a loaded, stopped song counts until it is completed.
bool ZarnQtQuickOperatorState::hasActiveCurrentPerformance() const {
  return core() != nullptr && zarn_core_current_song_id(core()) > 0 && !currentPath_.isEmpty() &&
         !currentPerformanceCompleted_;
}

// Only a stopped song is affected; a singer marked Away during playback keeps the performance. The
// status is read from the core, not from the published copy.
bool ZarnQtQuickOperatorState::currentSingerAwayWhileStopped() const {
  return core() != nullptr && zarn_core_current_song_id(core()) > 0 &&
         qstrcmp(zarn_core_playback_status(core()), "stopped") == 0 &&
         singerStates_.value(zarn_core_current_singer_id(core())) == QLatin1String("Away");
}

// Returns 0 for no selection. The index is checked against the present count because it may be out
// of date.
int ZarnQtQuickOperatorState::selectedSingerId() const {
  if (core() == nullptr || selectedSingerIndex_ < 0 || selectedSingerIndex_ >= zarn_core_singer_count(core()))
    return 0;
  return zarn_core_singer_id(core(), selectedSingerIndex_);
}

// Chooses in order: the entry waiting at the top, the loaded armed performance, then the next
// eligible singer's first queue row. If the loaded singer is away, the first two are skipped. A
// waiting entry that has left the queue gives an empty row; there is no fall back to the next
// singer.
QVariantMap ZarnQtQuickOperatorState::armedPreviewRow() const {
  const bool away = currentSingerAwayWhileStopped();
  const int target = away ? 0 : pendingTopQueueId_;
  if ((away || target <= 0) && currentPerformanceArmed_ && !away && hasActiveCurrentPerformance()) {
    return {{QStringLiteral("title"), currentTitle_},
            {QStringLiteral("artist"), currentArtist_},
            {QStringLiteral("singer"), currentSinger_},
            {QStringLiteral("singerId"), zarn_core_current_singer_id(core())},
            {QStringLiteral("performers"), currentPerformanceSingers_.join(QStringLiteral(" & "))},
            {QStringLiteral("performerCount"), qint64(currentPerformanceSingers_.size())},
            {QStringLiteral("cdgPath"), loadedCdgPath_},
            {QStringLiteral("durationMilliseconds"), mediaDurations_.value(currentPath_, 0)},
            {QStringLiteral("loaded"), true}};
  }
  const int next = target < 1 ? nextEligibleSingerId() : 0;
  for (const QVariant& value : queueRows_) {
    QVariantMap row = value.toMap();
    const bool match = target < 1 ? row.value(QStringLiteral("singerId")).toInt() == next
                                  : row.value(QStringLiteral("id")).toInt() == target;
    if (!match) continue;
    // Added to a copy, so the queue rows stay as they were. Zero means the file has not been
    // measured.
    row.insert(QStringLiteral("durationMilliseconds"),
               mediaDurations_.value(row.value(QStringLiteral("path")).toString(), 0));
    return row;
  }
  return {};
}

// Takes the first row that is playing or still has a place in the queue. A missing queue index
// reads as -1 and is passed over. The empty map tells the callers below there is nothing to
// preview.
QVariantMap ZarnQtQuickOperatorState::selectedSingerPreviewRow() const {
  for (const QVariant& value : selectedSingerQueueRows_) {
    const QVariantMap row = value.toMap();
    if (row.value(QStringLiteral("playing")).toBool() || row.value(QStringLiteral("queueIndex"), -1).toInt() >= 0)
      return row;
  }
  return {};
}

bool ZarnQtQuickOperatorState::selectedSingerHasQueuedSong() const { return !selectedSingerPreviewRow().isEmpty(); }

QString ZarnQtQuickOperatorState::selectedSingerPreviewTitle() const {
  return selectedSingerPreviewRow().value(QStringLiteral("title")).toString();
}

QString ZarnQtQuickOperatorState::selectedSingerPreviewSinger() const {
  return selectedSingerPreviewRow().value(QStringLiteral("singer")).toString();
}

QString ZarnQtQuickOperatorState::selectedSingerPreviewCdgPath() const {
  return selectedSingerPreviewRow().value(QStringLiteral("cdgPath")).toString();
}

// The row's own duration, else the player's for the playing row, else the
// measured one of its file.
double ZarnQtQuickOperatorState::selectedSingerPreviewDurationMilliseconds() const {
  const QVariantMap row = selectedSingerPreviewRow();
  double duration = row.value(QStringLiteral("durationMilliseconds")).toDouble();
  if (duration > 0) return duration;
  // A playing row without its own length uses the player's, say 215000, and turns to the measured
  // file length only while the player reports none.
  if (row.value(QStringLiteral("playing")).toBool())
    return playbackDurationMilliseconds_ > 0 ? playbackDurationMilliseconds_
                                             : static_cast<double>(mediaDurations_.value(currentPath_, 0));
  return static_cast<double>(mediaDurations_.value(row.value(QStringLiteral("path")).toString(), 0));
}

// A Ready singer needs queued songs or the loaded performance to count; the first such row wins,
// and 0 means none.
int ZarnQtQuickOperatorState::firstReadySingerRowId() const {
  for (const QVariant& value : singerStateRows_) {
    const QVariantMap row = value.toMap();
    if (row.value(QStringLiteral("state")).toString() != QLatin1String("Ready")) continue;
    if (row.value(QStringLiteral("queueCount")).toInt() > 0 || row.value(QStringLiteral("activeCurrent")).toBool())
      return row.value(QStringLiteral("id")).toInt();
  }
  return 0;
}

// Asks the published rows first. If they name nobody, the answer is worked out again from the
// queue rows and the core's singer order.
int ZarnQtQuickOperatorState::nextReadySingerId() const {
  if (core() == nullptr) return 0;
  if (const int first = firstReadySingerRowId(); first > 0) return first;
  QSet<int> queued;
  for (const QVariant& value : queueRows_) {
    const int singer = value.toMap().value(QStringLiteral("singerId")).toInt();
    if (singer > 0) queued.insert(singer);
  }
  // The loaded performance may have left the queue, so its singer counts even without a queued
  // song.
  const int active = hasActiveCurrentPerformance() ? zarn_core_current_singer_id(core()) : 0;
  const int count = zarn_core_singer_count(core());
  for (int n = 0; n < count; ++n) {
    const int id = zarn_core_singer_id(core(), n);
    if (id > 0 && singerStateOf(id) == QLatin1String("Ready") && (queued.contains(id) || id == active)) return id;
  }
  return 0;
}

bool ZarnQtQuickOperatorState::selectedSingerReadyForPlayback() const {
  const int selected = selectedSingerId();
  // Also covers a missing core, since selectedSingerId then returns 0 and the core call below is
  // not reached.
  if (selected <= 0 || selectedSingerPreviewRow().isEmpty()) return false;
  const int current = zarn_core_current_singer_id(core());
  // While a song is playing or paused, only its own singer qualifies, whoever is next.
  if (playbackStatus_ == QLatin1String("playing") || playbackStatus_ == QLatin1String("paused"))
    return selected == current;
  // A performance loaded by activateQueueEntryNow may be out of turn, so its singer is accepted
  // without being next. A waiting top entry or a state other than Ready cancels the exception.
  if (currentPerformanceReadied_ && currentPerformanceArmed_ && pendingTopQueueId_ < 1 &&
      hasActiveCurrentPerformance() && selected == current && singerStateOf(selected) == QLatin1String("Ready"))
    return true;
  return selected == nextReadySingerId();
}

}  // namespace zarn::qtquick
