// The rotation plan: who sings next, and for every singer the figures the
// host reads during the night (entered, last sang, songs done, length of
// the next song, estimated wait). A pure function of the rows, the loaded
// performance and the measured durations.
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

#include "rotation/clock_time.h"
#include "rotation/rotation_insert_mode.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"
#include "zarn/state.h"

namespace zarn::qtquick {
namespace {

const QString kTimingNote = QStringLiteral(
    "Estimate assumes continuous playback, one queued song per ready singer, and no breaks. Unknown song lengths "
    "are skipped until their durations are known. Last performance is the recorded history time.");

int32_t stateCode(const QString& state) {
  if (state == QLatin1String("Away")) return ZARN_ROTATION_AWAY;
  if (state == QLatin1String("Skipped")) return ZARN_ROTATION_SKIPPED;
  return ZARN_ROTATION_READY;
}

bool isLive(const QString& status) {
  return status == QLatin1String("playing") || status == QLatin1String("paused");
}

}  // namespace

RotationStepResult ZarnQtQuickOperatorState::computeRotationStep() const {
  RotationStepResult result;
  zarn_core* context = core();
  if (context == nullptr) return result;
  QSet<int32_t> queuedSingers;
  const int32_t queued = zarn_core_queue_count(context);
  for (int32_t n = 0; n < queued; ++n) queuedSingers.insert(zarn_core_queue_entry_singer_id(context, n));
  const int32_t count = zarn_core_singer_count(context);
  std::vector<zarn_rotation_entry> entries;
  entries.reserve(static_cast<size_t>(std::max(0, count)));
  for (int32_t n = 0; n < count; ++n) {
    const int32_t id = zarn_core_singer_id(context, n);
    if (id < 1) continue;  // the singer list shrank meanwhile
    entries.push_back({id, queuedSingers.contains(id) ? 1 : 0, stateCode(singerStates_.value(id))});
  }
  const int32_t live =
      isLive(QString::fromUtf8(zarn_core_playback_status(context))) ? zarn_core_current_singer_id(context) : 0;
  std::vector<int32_t> skipped(entries.size());
  int32_t next = 0;
  uint64_t skippedCount = 0;
  const AdmissionResult step = zarn_lib_rotation_step(entries.data(), entries.size(), live, skipped.data(),
                                                      skipped.size(), &next, &skippedCount);
  if (step.reason != 0) return result;
  result.nextSingerId = next;
  for (uint64_t i = 0; i < skippedCount && i < skipped.size(); ++i) result.passedSkippedIds.append(skipped[i]);
  return result;
}

int ZarnQtQuickOperatorState::nextEligibleSingerId() const { return computeRotationStep().nextSingerId; }

QVariantList ZarnQtQuickOperatorState::buildRotationPlan() {
  QHash<int, QString> firstPath;
  for (const QVariant& value : std::as_const(queueRows_)) {
    const QVariantMap row = value.toMap();
    const int singer = row.value(QStringLiteral("singerId")).toInt();
    if (!firstPath.contains(singer)) firstPath.insert(singer, row.value(QStringLiteral("path")).toString());
  }
  QHash<int, double> latestPlayed;
  for (const QVariant& value : std::as_const(historyRows_)) {
    const QVariantMap row = value.toMap();
    const int singer = row.value(QStringLiteral("singerId")).toInt();
    const double at = row.value(QStringLiteral("playedAt")).toDouble();
    auto it = latestPlayed.find(singer);
    if (it == latestPlayed.end())
      latestPlayed.insert(singer, at);
    else if (at > *it)
      *it = at;
  }
  const int currentSingerId = core() != nullptr ? zarn_core_current_singer_id(core()) : 0;
  const int armedSingerId = core() != nullptr && playbackStatus_ == QLatin1String("stopped")
                                ? armedPreviewRow().value(QStringLiteral("singerId")).toInt()
                                : 0;
  const bool liveTurn = hasActiveCurrentPerformance() && !currentSingerAwayWhileStopped();
  qint64 currentLength = 0;
  if (playbackDurationMilliseconds_ > 0)
    currentLength = static_cast<qint64>(std::floor(playbackDurationMilliseconds_ + 0.5));
  else
    currentLength = mediaDurations_.value(currentPath_, 0);
  qint64 wait = liveTurn ? std::max<qint64>(0, currentLength - std::llround(playbackPositionMilliseconds_)) : 0;

  const qsizetype count = singerStateRows_.size();
  QList<QVariantMap> stateRows;
  stateRows.reserve(count);
  for (const QVariant& value : std::as_const(singerStateRows_)) stateRows.append(value.toMap());
  QList<int> order;
  order.reserve(count);
  const auto isCurrent = [&](int i) {
    return liveTurn && stateRows.at(i).value(QStringLiteral("id")).toInt() == currentSingerId;
  };
  for (int i = 0; i < count; ++i)
    if (isCurrent(i)) order.append(i);
  for (int i = 0; i < count; ++i)
    if (!isCurrent(i)) order.append(i);

  ClockTimeFormatter clock;
  QVariantList rows;
  rows.reserve(order.size());
  for (const int index : std::as_const(order)) {
    QVariantMap row = stateRows.at(index);
    const int id = row.value(QStringLiteral("id")).toInt();
    const bool ready = row.value(QStringLiteral("state")).toString() == QLatin1String("Ready");
    const auto path = firstPath.constFind(id);
    const bool hasNext = path != firstPath.cend();
    const qint64 nextLength = hasNext ? mediaDurations_.value(*path, 0) : 0;
    const qint64 shownLength = liveTurn && id == currentSingerId ? currentLength : nextLength;
    row.insert(QStringLiteral("coreIndex"), index);
    row.insert(QStringLiteral("readyForStart"), id == armedSingerId && ready);
    row.insert(QStringLiteral("completedSongs"), completedSongCounts_.value(id, 0));
    row.insert(QStringLiteral("songLength"), formatSongLength(shownLength));
    row.insert(QStringLiteral("lastPerformance"), clock.format(std::llround(latestPlayed.value(id, 0.0) * 1000.0)));
    row.insert(QStringLiteral("enteredRotation"), clock.format(enteredRotationTimes_.value(id, 0)));
    const bool waiting = hasNext && ready;
    row.insert(QStringLiteral("nextWaitMilliseconds"), waiting ? wait : qint64(-1));
    row.insert(QStringLiteral("timingNote"), kTimingNote);
    if (waiting && nextLength > 0) wait += nextLength;
    rows.append(row);
  }
  return rows;
}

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

void ZarnQtQuickOperatorState::setSingerSongCountMode(int value) {
  const int mode = std::clamp(value, 0, 2);
  if (mode == singerSongCountMode_) return;
  singerSongCountMode_ = mode;
  saveSettings(false);
  emit changed();
}

bool ZarnQtQuickOperatorState::isFillerDeckAudible(bool deckA) const {
  const QString& status = deckA ? fillerDeckAStatus_ : fillerDeckBStatus_;
  return status == QLatin1String("playing") || status == QLatin1String("fadingIn");
}

bool ZarnQtQuickOperatorState::canAutoTransitionFillerDeck(bool deckA) const {
  if (!fillerAutoTransitionEnabled_) return false;
  if (fillerMode_ != QLatin1String("continuous") && fillerMode_ != QLatin1String("between")) return false;
  // The operator's own Play on one deck keeps the other from taking over.
  return !((fillerDeckAManualStart_ || fillerDeckBManualStart_) && isFillerDeckAudible(!deckA));
}

}  // namespace zarn::qtquick
