// The rotation plan: who sings next, and for every singer the figures the
// host reads during the night (entered, last sang, songs done, length of
// the next song, estimated wait). A pure function of the rows, the loaded
// performance and the measured durations.
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <vector>

#include "rotation/clock_time.h"
#include "rotation/rotation_insert_mode.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"
#include "zarn/state.h"

namespace zarn::qtquick {
namespace {

// The same text goes into each plan row under timingNote. Its sentence about unknown lengths
// describes what appendRow does: a singer whose next song has length 0 adds nothing to the running
// wait.
const QString kTimingNote = QStringLiteral(
    "Estimate assumes continuous playback, one queued song per ready singer, and no breaks. Unknown song lengths "
    "are skipped until their durations are known. Last performance is the recorded history time.");

// Turns the stored state text into the code the rotation step takes. Any other text counts as
// ready, including the empty string that singerStates_.value gives for a singer with no entry, so
// a singer without a stored state stays eligible.
int32_t stateCode(const QString& state) {
  if (state == QLatin1String("Away")) return ZARN_ROTATION_AWAY;
  if (state == QLatin1String("Skipped")) return ZARN_ROTATION_SKIPPED;
  return ZARN_ROTATION_READY;
}

// A paused song still holds the singer's turn, so both statuses count as live. Any other status
// makes computeRotationStep pass 0 as the live singer.
bool isLive(const QString& status) {
  return status == QLatin1String("playing") || status == QLatin1String("paused");
}

}  // namespace

// Gathers the core's current queue and roster, hands them to the overload below and remembers the
// answer. The method is const yet writes rotationStepMemo_, so two threads must not call it on the
// same object at once. Without a core it returns a default result and leaves the memo alone.
RotationStepResult ZarnQtQuickOperatorState::computeRotationStep() const {
  zarn_core* context = core();
  if (context == nullptr) return {};
  // The step reads the whole queue and rotation: the same revisions of the
  // same core with the same states and live singer give the same step. The
  // revisions are read before the walk, so a change during it leaves an
  // older key.
  const quint64 rotationRevision = zarn_core_rotation_revision(context);
  const quint64 queueRevision = zarn_core_queue_revision(context);
  const int32_t liveNow =
      isLive(QString::fromUtf8(zarn_core_playback_status(context))) ? zarn_core_current_singer_id(context) : 0;
  // The context pointer is part of the key because another core could show the same revision
  // numbers. The states are compared by value, since they live in this object and a change to them
  // need not move either core revision.
  RotationStepMemo& memo = rotationStepMemo_;
  if (memo.valid && memo.context == context && memo.rotationRevision == rotationRevision &&
      memo.queueRevision == queueRevision && memo.liveSingerId == liveNow && memo.singerStates == singerStates_)
    return memo.result;
  QHash<int, int> queuedSingers;
  const int32_t queued = zarn_core_queue_count(context);
  // Inserting an existing key replaces its value, so a singer with three songs still maps to 1.
  // That is enough here: the overload asks only whether the count is above zero.
  for (int32_t n = 0; n < queued; ++n) queuedSingers.insert(zarn_core_queue_entry_singer_id(context, n), 1);
  const int32_t count = zarn_core_singer_count(context);
  QList<qint32> singerIds;
  // The clamp keeps a negative count out of reserve; the loop below then runs zero times.
  singerIds.reserve(std::max(0, count));
  for (int32_t n = 0; n < count; ++n) singerIds.append(zarn_core_singer_id(context, n));
  RotationStepResult result = computeRotationStep(singerIds, queuedSingers, liveNow);
  // The singer states are stored as a copy, so a later edit of singerStates_ shows up as a
  // difference. A default result from a refused step is remembered too, and is returned until some
  // part of the key changes.
  memo = {true, context, rotationRevision, queueRevision, liveNow, singerStates_, result};
  return result;
}

// Does the work on lists given by the caller and touches neither the core nor the memo; only
// singerStates_ comes from this object. rebuildSingerStateRows uses it directly so that roster and
// counts come from the same snapshot as its rows.
RotationStepResult ZarnQtQuickOperatorState::computeRotationStep(const QList<qint32>& singerIds,
                                                                 const QHash<int, int>& queuedSongCounts,
                                                                 qint32 liveSingerId) const {
  RotationStepResult result;
  std::vector<zarn_rotation_entry> entries;
  entries.reserve(static_cast<size_t>(singerIds.size()));
  for (const qint32 id : singerIds) {
    if (id < 1) continue;  // the singer list shrank meanwhile
    // The entry order is the rotation order, so ids must arrive in roster order. The middle field
    // is a flag for having a song queued: counts of 1 and 5 both become 1.
    entries.push_back({id, queuedSongCounts.value(id, 0) > 0 ? 1 : 0, stateCode(singerStates_.value(id))});
  }
  // One slot per entry is room for every singer to be passed over. The loop below checks the
  // reported count against this size as well, so it never reads past the buffer.
  std::vector<int32_t> skipped(entries.size());
  int32_t next = 0;
  uint64_t skippedCount = 0;
  const AdmissionResult step = zarn_lib_rotation_step(entries.data(), entries.size(), liveSingerId, skipped.data(),
                                                      skipped.size(), &next, &skippedCount);
  // Any nonzero reason means the step gave no answer; the caller gets the default result, with no
  // passed singers listed.
  if (step.reason != 0) return result;
  result.nextSingerId = next;
  for (uint64_t i = 0; i < skippedCount && i < skipped.size(); ++i) result.passedSkippedIds.append(skipped[i]);
  return result;
}

int ZarnQtQuickOperatorState::nextEligibleSingerId() const { return computeRotationStep().nextSingerId; }

// Brings the cached singer columns up to date, then walks the singers once, carrying a running
// wait from row to row. Rows whose figures did not change are handed out again as they are, so a
// rebuild during a song mostly copies shared values. The walk's order matters, because each wait
// is the sum of the songs before it.
QVariantList ZarnQtQuickOperatorState::buildRotationPlan() {
  RotationPlanCache& cache = rotationPlanCache_;
  // Each singer's figures are looked up in the tables once and kept in core
  // order: the rebuild every second while a song plays then reads them in
  // sequence instead of a hash or tree lookup per singer and table. A column
  // is worked out again only when its table was replaced or grew (the
  // copies held keep a replaced table's storage, and so its identity, alive).
  const bool singersChanged =
      !cache.stateRows.isSharedWith(singerStateRows_) || cache.stateRows.size() != singerStateRows_.size();
  // New Singer entries start with empty queue, history, count and entry-time columns. That is why
  // singersChanged also forces each of the four blocks below; without it those columns would stay
  // unfilled while their tables looked unchanged.
  if (singersChanged) {
    cache.stateRows = singerStateRows_;
    cache.singers.clear();
    cache.singers.reserve(singerStateRows_.size());
    const QString idKey = QStringLiteral("id");
    const QString stateKey = QStringLiteral("state");
    for (const QVariant& value : std::as_const(singerStateRows_)) {
      RotationPlanCache::Singer singer;
      singer.stateRow = value.toMap();
      singer.id = singer.stateRow.value(idKey).toInt();
      singer.ready = singer.stateRow.value(stateKey).toString() == QLatin1String("Ready");
      cache.singers.append(std::move(singer));
    }
    // Fresh, null rows make appendRow build each one anew. The list must keep one slot per singer,
    // because appendRow indexes it with the singer's position.
    cache.rows = QList<RotationPlanCache::Row>(singerStateRows_.size());
  }
  const bool queueChanged = singersChanged || !cache.queueRows.isSharedWith(queueRows_) ||
                            cache.queueRows.size() != queueRows_.size() ||
                            cache.durationsRevision != durationsRevision_ ||
                            cache.durationsSize != mediaDurations_.size();
  // Durations are watched by revision and size instead of by a shared copy. They belong to this
  // test because nextLength is read from them, so a newly measured song must refresh the column
  // even when the queue stands still.
  if (queueChanged) {
    cache.queueRows = queueRows_;
    cache.durationsRevision = durationsRevision_;
    cache.durationsSize = mediaDurations_.size();
    QHash<int, QString> firstPath;
    const QString singerIdKey = QStringLiteral("singerId");
    const QString pathKey = QStringLiteral("path");
    // Only each rotation singer's first row counts: once every one of them
    // has been seen, the rest of the queue can add nothing.
    QSet<int> unseen;
    unseen.reserve(cache.singers.size());
    for (const RotationPlanCache::Singer& singer : std::as_const(cache.singers)) unseen.insert(singer.id);
    for (const QVariant& value : std::as_const(queueRows_)) {
      if (unseen.isEmpty()) break;
      const QVariantMap row = value.toMap();
      const int singer = row.value(singerIdKey).toInt();
      if (!firstPath.contains(singer)) {
        firstPath.insert(singer, row.value(pathKey).toString());
        unseen.remove(singer);
      }
    }
    // hasNext and nextLength are separate facts: a queued song not yet measured gives hasNext true
    // with length 0. Such a singer still gets a wait, but adds nothing for those behind.
    for (RotationPlanCache::Singer& singer : cache.singers) {
      const auto path = firstPath.constFind(singer.id);
      singer.hasNext = path != firstPath.cend();
      singer.nextLength = singer.hasNext ? mediaDurations_.value(*path, 0) : 0;
    }
  }
  if (singersChanged || !cache.historyRows.isSharedWith(historyRows_) ||
      cache.historyRows.size() != historyRows_.size()) {
    cache.historyRows = historyRows_;
    QHash<int, double> latestPlayed;
    const QString singerIdKey = QStringLiteral("singerId");
    const QString playedAtKey = QStringLiteral("playedAt");
    // The rows are not assumed to be in time order, so the largest playedAt per singer is kept.
    for (const QVariant& value : std::as_const(historyRows_)) {
      const QVariantMap row = value.toMap();
      const int singer = row.value(singerIdKey).toInt();
      const double at = row.value(playedAtKey).toDouble();
      auto it = latestPlayed.find(singer);
      if (it == latestPlayed.end())
        latestPlayed.insert(singer, at);
      else if (at > *it)
        *it = at;
    }
    // Scales the stored time by 1000 and rounds: 1700000000.25 becomes 1700000000250. A singer
    // with no history gets 0.
    for (RotationPlanCache::Singer& singer : cache.singers)
      singer.lastPerformance = std::llround(latestPlayed.value(singer.id, 0.0) * 1000.0);
  }
  if (singersChanged || !cache.completedSongCounts.isSharedWith(completedSongCounts_) ||
      cache.completedSongCounts.size() != completedSongCounts_.size()) {
    cache.completedSongCounts = completedSongCounts_;
    for (RotationPlanCache::Singer& singer : cache.singers)
      singer.completedSongs = completedSongCounts_.value(singer.id, 0);
  }
  if (singersChanged || !cache.enteredRotationTimes.isSharedWith(enteredRotationTimes_) ||
      cache.enteredRotationTimes.size() != enteredRotationTimes_.size()) {
    cache.enteredRotationTimes = enteredRotationTimes_;
    for (RotationPlanCache::Singer& singer : cache.singers)
      singer.enteredRotation = enteredRotationTimes_.value(singer.id, 0);
  }

  const int currentSingerId = core() != nullptr ? zarn_core_current_singer_id(core()) : 0;
  // Stays 0 unless playback is stopped, so readyForStart marks a singer only while an armed song
  // waits to be started.
  const int armedSingerId = core() != nullptr && playbackStatus_ == QLatin1String("stopped")
                                ? armedPreviewRow().value(QStringLiteral("singerId")).toInt()
                                : 0;
  const bool liveTurn = hasActiveCurrentPerformance() && !currentSingerAwayWhileStopped();
  qint64 currentLength = 0;
  // A length reported by playback wins over the measured one and is rounded to whole milliseconds;
  // the table serves as fallback until playback reports a duration.
  if (playbackDurationMilliseconds_ > 0)
    currentLength = static_cast<qint64>(std::floor(playbackDurationMilliseconds_ + 0.5));
  else
    currentLength = mediaDurations_.value(currentPath_, 0);
  // The queue behind a live turn starts with what is left of the current song: 200000 long at
  // position 50000 leaves 150000. The clamp covers a position past the end and an unknown length
  // of 0, which would otherwise give a negative wait.
  qint64 wait = liveTurn ? std::max<qint64>(0, currentLength - std::llround(playbackPositionMilliseconds_)) : 0;

  const qsizetype count = cache.singers.size();
  // When the current singer's turn is on, their row leads.
  int leading = -1;
  // Stays -1 when the current singer is not in the roster; the rows then simply follow core order.
  if (liveTurn) {
    for (int i = 0; i < count && leading < 0; ++i)
      if (cache.singers.at(i).id == currentSingerId) leading = i;
  }

  ClockTimeFormatter clock;
  SongLengthFormatter lengths;
  const QString nextWaitKey = QStringLiteral("nextWaitMilliseconds");
  QVariantList rows;
  rows.reserve(count);
  // Must be called in display order, since it both reads and advances wait. With 60000 left of the
  // current song and two ready singers whose next songs last 200000 and 180000, their waits are
  // 60000 and 260000. A singer who is not ready or has nothing queued shows -1 and leaves the sum
  // untouched.
  const auto appendRow = [&](int index) {
    const RotationPlanCache::Singer& singer = cache.singers.at(index);
    const bool waiting = singer.hasNext && singer.ready;
    RotationPlanCache::Row figures;
    figures.coreIndex = index;
    figures.readyForStart = singer.id == armedSingerId && singer.ready;
    figures.shownLength = liveTurn && singer.id == currentSingerId ? currentLength : singer.nextLength;
    figures.wait = waiting ? wait : qint64(-1);
    if (waiting && singer.nextLength > 0) wait += singer.nextLength;
    // A singer whose figures are as last time keeps the row built then; one
    // whose estimate alone moved (each second of a song) gets a copy of it.
    RotationPlanCache::Row& kept = cache.rows[index];
    if (!kept.row.isNull() && kept.wait != figures.wait && kept.sameFigures(figures, singer, false)) {
      // The copy detaches on insert, so a row list handed out earlier keeps its old estimate.
      // kept.wait must be updated together with the row, or the next call would compare against a
      // figure the row no longer shows.
      QVariantMap row = kept.row.toMap();
      row.insert(nextWaitKey, figures.wait);
      kept.wait = figures.wait;
      kept.row = QVariant(std::move(row));
    } else if (kept.row.isNull() || !kept.sameFigures(figures, singer)) {
      // These three are copied from the singer just before the build because planRow reads them
      // from figures. They then stay in kept for the comparison on the next call.
      figures.completedSongs = singer.completedSongs;
      figures.lastPerformance = singer.lastPerformance;
      figures.enteredRotation = singer.enteredRotation;
      figures.row = planRow(singer.stateRow, figures, clock, lengths);
      kept = std::move(figures);
    }
    rows.append(kept.row);
  };
  // coreIndex keeps the singer's place in the core even when the row is shown first, so a reader
  // must use that field and not the row number to address the singer.
  if (leading >= 0) appendRow(leading);
  for (int i = 0; i < count; ++i)
    if (i != leading) appendRow(i);
  return rows;
}

// Merges two sorted key sequences into one map. For a state row holding badge and id, badge goes
// in first, then completedSongs, coreIndex and enteredRotation, then id, then the remaining plan
// keys. A new plan key must be placed in sort order, with its value at the same index in values.
QVariant ZarnQtQuickOperatorState::planRow(const QVariantMap& stateRow, const RotationPlanCache::Row& figures,
                                           ClockTimeFormatter& clock, SongLengthFormatter& lengths) const {
  // The plan's keys in key order, merged with the state row's (already in
  // key order) so that each goes in at the end of the tree without a search.
  static const QString keys[] = {
      QStringLiteral("completedSongs"), QStringLiteral("coreIndex"),     QStringLiteral("enteredRotation"),
      QStringLiteral("lastPerformance"), QStringLiteral("nextWaitMilliseconds"), QStringLiteral("readyForStart"),
      QStringLiteral("songLength"),     QStringLiteral("timingNote")};
  QVariant values[] = {figures.completedSongs,
                             figures.coreIndex,
                             clock.format(figures.enteredRotation),
                             clock.format(figures.lastPerformance),
                             figures.wait,
                             figures.readyForStart,
                             lengths.format(figures.shownLength),
                             kTimingNote};
  std::map<QString, QVariant> merged;
  auto own = stateRow.cbegin();
  size_t k = 0;
  constexpr size_t kKeys = std::size(keys);
  while (own != stateRow.cend() || k < kKeys) {
    if (k < kKeys && (own == stateRow.cend() || !(own.key() < keys[k]))) {
      if (own != stateRow.cend() && own.key() == keys[k]) ++own;  // the plan's value wins
      merged.emplace_hint(merged.end(), keys[k], std::move(values[k]));
      ++k;
    } else {
      merged.emplace_hint(merged.end(), own.key(), own.value());
      ++own;
    }
  }
  return QVariant(QVariantMap(std::move(merged)));
}

// In fair mode each singer is given the number of their history rows; in the other modes the list
// is all zeros and carries just the roster's length and order. With no core or an empty roster the
// new singer goes to index 0.
int ZarnQtQuickOperatorState::rotationInsertIndex() const {
  if (core() == nullptr) return 0;
  const int32_t count = zarn_core_singer_count(core());
  if (count <= 0) return 0;
  QHash<int, int> sung;
  if (singerRotationInsertMode_ == QLatin1String("fair")) {
    for (const QVariant& value : std::as_const(historyRows_))
      ++sung[value.toMap().value(QStringLiteral("singerId")).toInt()];
  }
  QList<int> counts;
  counts.reserve(count);
  for (int32_t n = 0; n < count; ++n) counts.append(sung.value(zarn_core_singer_id(core(), n), 0));
  return rotationInsertPosition(singerRotationInsertMode_, counts);
}

// The value is normalized before the comparison, so a different spelling of the current mode
// causes no save and no signal. The fields are set before changed() is emitted, so its receivers
// read the new mode and status.
void ZarnQtQuickOperatorState::setSingerRotationInsertMode(const QString& value) {
  const QString mode = normalizedRotationInsertMode(value);
  if (mode == singerRotationInsertMode_) return;
  singerRotationInsertMode_ = mode;
  if (mode == QLatin1String("fair"))
    status_ = tr("New singers use fair rotation placement");
  else if (mode == QLatin1String("alwaysLast"))
    status_ = tr("New singers are added last");
  else
    status_ = tr("New singers are added at 50% rotation");
  saveSettings(false);
  emit changed();
}

void ZarnQtQuickOperatorState::setMoveSingerToBottomWhenLive(bool value) {
  if (value == moveSingerToBottomWhenLive_) return;
  moveSingerToBottomWhenLive_ = value;
  status_ = value ? tr("Completed singers move when playback starts") : tr("Completed singers move when playback ends");
  saveSettings(false);
  emit changed();
}

// Out-of-range values are pulled to the nearest end: 5 becomes 2, and if 2 is already set nothing
// is saved.
void ZarnQtQuickOperatorState::setSingerSongCountMode(int value) {
  const int mode = std::clamp(value, 0, 2);
  if (mode == singerSongCountMode_) return;
  singerSongCountMode_ = mode;
  saveSettings(false);
  emit changed();
}

// A deck that is fading in already counts as audible; any status other than these two does not.
bool ZarnQtQuickOperatorState::isFillerDeckAudible(bool deckA) const {
  const QString& status = deckA ? fillerDeckAStatus_ : fillerDeckBStatus_;
  return status == QLatin1String("playing") || status == QLatin1String("fadingIn");
}

// Answers for the deck that would take over. If deck A was started by hand and is playing, the
// answer for deck B is false, while deck A itself is still allowed as long as deck B is silent.
bool ZarnQtQuickOperatorState::canAutoTransitionFillerDeck(bool deckA) const {
  if (!fillerAutoTransitionEnabled_) return false;
  if (fillerMode_ != QLatin1String("continuous") && fillerMode_ != QLatin1String("between")) return false;
  // The operator's own Play on one deck keeps the other from taking over.
  return !((fillerDeckAManualStart_ || fillerDeckBManualStart_) && isFillerDeckAudible(!deckA));
}

}  // namespace zarn::qtquick
