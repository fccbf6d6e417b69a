// The statistics summary of the performance history: rebuilt on the
// Background lane when the history moved, kept for the history it was
// computed from, and published to the statistics window.
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

#include "state/string_from_core_text.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "statistics/statistics_snapshot.h"
#include "zarn/history.h"

namespace zarn::qtquick {

// Identifies a history by its count and its first and last entry ids, and uses that key to decide
// whether the cached summary still fits. When it does not, rebuildStatisticsRows copies the
// entries, starts one job and meanwhile shows the play count alone. finishStatisticsRebuild stores
// a result only if the key still matches, then records a snapshot and calls rebuildStatisticsRows
// again, which now finds the summary current. currentStatisticsSnapshot fills the same cache
// directly.
ZarnQtQuickOperatorState::StatisticsHistoryKey ZarnQtQuickOperatorState::statisticsHistoryKey() {
  zarn_core* context = core();
  if (context == nullptr) return {};
  const int count = zarn_core_history_count(context);
  if (count <= 0) return {};
  return {count, zarn_core_history_entry_id(context, 0), zarn_core_history_entry_id(context, count - 1)};
}

// Copies everything the summary needs into Qt strings and values, so the job can work without
// calling the core.
StatisticsEntryList ZarnQtQuickOperatorState::statisticsEntries() {
  StatisticsEntryList entries;
  zarn_core* context = core();
  if (context == nullptr) return entries;
  const int count = zarn_core_history_count(context);
  entries.reserve(count);
  for (int n = 0; n < count; ++n) {
    entries.append({stringFromCoreText(zarn_core_history_singer_name(context, n)),
                    stringFromCoreText(zarn_core_history_artist(context, n)),
                    stringFromCoreText(zarn_core_history_title(context, n)), zarn_core_history_played_at(context, n)});
  }
  return entries;
}

// The key alone is not enough: before the first build it might equal the key of an empty history.
bool ZarnQtQuickOperatorState::statisticsSummaryCurrent() {
  return !statisticsSummary_.isEmpty() && statisticsSummaryKey_ == statisticsHistoryKey();
}

void ZarnQtQuickOperatorState::rebuildStatisticsRows() {
  const StatisticsHistoryKey key = statisticsHistoryKey();
  const bool current = !statisticsSummary_.isEmpty() && statisticsSummaryKey_ == key;
  // The pending flag allows one job at a time. If the history moves meanwhile, that job's result
  // is dropped and a later call can start a new one.
  if (!current && !statisticsRebuildPending_ && !shuttingDown_.load()) {
    statisticsRebuildPending_ = true;
    statisticsPendingKey_ = key;
    StatisticsEntryList entries = statisticsEntries();
    runMediaCheck(
        [entries = std::move(entries)] {
          const QJsonObject summary = buildStatisticsSummary(entries);
          return QVariantMap{{QStringLiteral("snapshot"), QJsonDocument(summary).toJson(QJsonDocument::Compact)}};
        },
        [this, key](const QVariantMap& result) { finishStatisticsRebuild(key, result); },
        ZarnMediaWorkQueue::Background);
  }
  // Fields missing here read as 0 or empty. With 120 performances and an outdated summary, the
  // window shows 120 plays, no unique singers and empty tables until the job is done.
  const QJsonObject shown =
      current ? statisticsSummary_ : QJsonObject{{QStringLiteral("historyCount"), key.count}};
  statisticsPlayCount_ = shown.value(QLatin1String("historyCount")).toInt();
  statisticsUniqueSingerCount_ = shown.value(QLatin1String("uniqueSingers")).toInt();
  statisticsUniqueSongCount_ = shown.value(QLatin1String("uniqueSongs")).toInt();
  statisticsUniqueArtistCount_ = shown.value(QLatin1String("uniqueArtists")).toInt();
  statisticsTopSingerRows_ = toStatisticsRows(shown.value(QLatin1String("topSingers")).toArray());
  statisticsTopSongRows_ = toStatisticsRows(shown.value(QLatin1String("topSongs")).toArray());
  statisticsTopArtistRows_ = toStatisticsRows(shown.value(QLatin1String("topArtists")).toArray());
  statisticsPerformanceCalendar_ = shown.value(QLatin1String("performanceCalendar")).toObject().toVariantMap();
}

void ZarnQtQuickOperatorState::finishStatisticsRebuild(const StatisticsHistoryKey& key, const QVariantMap& result) {
  // Cleared before any early return, since a flag left set would block every later rebuild.
  statisticsRebuildPending_ = false;
  // A performance finished, or the history was replaced, while the job ran.
  if (!(statisticsHistoryKey() == key)) return;
  QJsonParseError error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(result.value(QStringLiteral("snapshot")).toByteArray(), &error);
  // A job that failed brings no bytes, which do not parse, so the earlier summary and its key
  // stay.
  if (error.error != QJsonParseError::NoError || !document.isObject()) return;
  statisticsSummary_ = document.object();
  // Must be set before the next two calls: the snapshot is recorded only for a current summary,
  // and the rebuild would otherwise start another job.
  statisticsSummaryKey_ = key;
  recordStatisticsSnapshot();
  rebuildStatisticsRows();
  emit changed();
}

// Taken at a full refresh once the summary is current for this history; the
// same history seen again (same count, same last performance) adds nothing.
void ZarnQtQuickOperatorState::recordStatisticsSnapshot() {
  if (!statisticsPersistenceEnabled_ || core() == nullptr) return;
  if (statisticsHistoryKey().count <= 0 || !statisticsSummaryCurrent()) return;
  const QJsonObject snapshot = finishStatisticsSnapshot(
      statisticsSummary_, true, {statisticsSaveSingers_, statisticsSaveSongs_, statisticsSaveArtists_});
  if (!statisticsSnapshots_.isEmpty()) {
    const QVariantMap last = statisticsSnapshots_.constLast().toMap();
    const QVariant lastPlayedAt = last.value(QStringLiteral("lastPlayedAt"));
    // A last snapshot without a play time never matches, as its missing value would read as 0.
    // Times less than 0.001 apart count as equal: 1000.0004 matches 1000, 1000.002 does not.
    if (last.value(QStringLiteral("historyCount")).toInt() == snapshot.value(QLatin1String("historyCount")).toInt() &&
        lastPlayedAt.isValid() &&
        std::abs(lastPlayedAt.toDouble() - snapshot.value(QLatin1String("lastPlayedAt")).toDouble()) < 0.001) {
      return;
    }
  }
  statisticsSnapshots_.append(snapshot.toVariantMap());
  // A setting of 5 still keeps 25 snapshots. Beyond the limit the oldest go first.
  const int limit = std::clamp(statisticsSnapshotLimit_, 25, 10000);
  while (statisticsSnapshots_.size() > limit) statisticsSnapshots_.removeFirst();
  saveStatisticsSnapshots();
}

// Computes on the calling thread if the cache is out of date, and leaves the result there for the
// next rebuildStatisticsRows.
QJsonObject ZarnQtQuickOperatorState::currentStatisticsSnapshot(bool forSaving) {
  if (!statisticsSummaryCurrent()) {
    // Asked for now (a capture or an export): computed here, not queued.
    statisticsSummary_ = buildStatisticsSummary(statisticsEntries());
    // Stored with the summary, which would otherwise still count as outdated and be computed
    // again.
    statisticsSummaryKey_ = statisticsHistoryKey();
  }
  return finishStatisticsSnapshot(statisticsSummary_, forSaving,
                                  {statisticsSaveSingers_, statisticsSaveSongs_, statisticsSaveArtists_});
}

}  // namespace zarn::qtquick
