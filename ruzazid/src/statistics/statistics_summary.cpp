/*
 * Reduces a list of performances to counts in one pass, then ranks the count tables into short top
 * lists. Singers are grouped by identity key, so spellings that share a key count as one singer,
 * while songs and artists are grouped by their trimmed text as written. The singer counts and the
 * display names use the same keys, which lets the ranking put a readable name beside each key.
 * Blank fields are counted under a placeholder instead of being dropped.
 */
#include "statistics/statistics_summary.h"


#include <algorithm>
#include <cmath>
#include <vector>

#include "rotation/singer_identity_key.h"

namespace zarn::qtquick {
namespace {

const QString kUnknown = QStringLiteral("Unknown");

QString orUnknown(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? kUnknown : trimmed;
}

}  // namespace

// Ranks without sorting the whole table, so the working memory stays the same however many keys
// there are. The tie-break matters because QHash iterates in no fixed order; keys that differ only
// in case still tie and may come out either way round.
QJsonArray buildStatisticsTopList(const QHash<QString, int>& counts, const QHash<QString, QString>* displayNames) {
  using Pair = std::pair<QString, int>;
  const auto before = [](const Pair& a, const Pair& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
  };
  // A heap of the best ten: its top is the worst of those kept.
  std::vector<Pair> best;
  best.reserve(11);
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    Pair pair{it.key(), it.value()};
    if (best.size() < 10) {
      best.push_back(std::move(pair));
      std::push_heap(best.begin(), best.end(), before);
    } else if (before(pair, best.front())) {
      // pop_heap moves the weakest row to the back, where the newcomer overwrites it. If the
      // weakest of ten has count 3, a row of 5 replaces it and a row of 2 is passed over.
      std::pop_heap(best.begin(), best.end(), before);
      best.back() = std::move(pair);
      std::push_heap(best.begin(), best.end(), before);
    }
  }
  // Ascending under `before` means the highest count comes first.
  std::sort_heap(best.begin(), best.end(), before);
  QJsonArray rows;
  for (const Pair& pair : best) {
    QJsonObject row;
    const auto display = displayNames != nullptr ? displayNames->constFind(pair.first) : QHash<QString, QString>::const_iterator();
    const bool named = displayNames != nullptr && display != displayNames->cend();
    row.insert(QStringLiteral("name"), named ? *display : pair.first);
    row.insert(QStringLiteral("count"), pair.second);
    if (named) row.insert(QStringLiteral("singerKey"), pair.first);
    rows.append(row);
  }
  return rows;
}

QJsonObject buildStatisticsSummary(const StatisticsEntryList& entries) {
  QHash<QString, int> singerCounts;
  QHash<QString, QString> singerNames;
  QHash<QString, int> songCounts;
  QHash<QString, int> artistCounts;
  double first = 0;
  double last = 0;
  // A night has far fewer singer spellings than performances.
  struct SingerName {
    QString display;
    QString key;
  };
  QHash<QString, SingerName> spellings;
  for (const StatisticsEntry& entry : entries) {
    auto spelling = spellings.constFind(entry.singer);
    if (spelling == spellings.cend()) {
      const QString display = orUnknown(entry.singer);
      QString key = singerIdentityKey(display);
      // Names whose identity key comes out empty share one bucket.
      if (key.isEmpty()) key = QStringLiteral("unknown");
      spelling = spellings.insert(entry.singer, {display, key});
    }
    const QString& singer = spelling->display;
    const QString& key = spelling->key;
    const QString artist = orUnknown(entry.artist);
    const QString title = orUnknown(entry.title);
    const QString song = artist == kUnknown ? title : QStringLiteral("%1 - %2").arg(artist, title);
    ++singerCounts[key];
    // The first spelling met in entry order becomes the name shown for the key.
    if (!singerNames.contains(key)) singerNames.insert(key, singer);
    ++songCounts[song];
    ++artistCounts[artist];
    if (std::isfinite(entry.playedAt) && entry.playedAt > 0) {
      // 0 can stand for "no time seen yet" because only times above 0 get here. Plays at 200, 0
      // and 100 give first 100 and last 200.
      if (first == 0 || first > entry.playedAt) first = entry.playedAt;
      last = std::max(last, entry.playedAt);
    }
  }
  QJsonObject summary;
  summary.insert(QStringLiteral("historyCount"), static_cast<qint64>(entries.size()));
  // The count tables hold each distinct value once; "Unknown" is no artist.
  summary.insert(QStringLiteral("uniqueSingers"), static_cast<qint64>(singerCounts.size()));
  summary.insert(QStringLiteral("uniqueSongs"), static_cast<qint64>(songCounts.size()));
  summary.insert(QStringLiteral("uniqueArtists"),
                 static_cast<qint64>(artistCounts.size() - (artistCounts.contains(kUnknown) ? 1 : 0)));
  summary.insert(QStringLiteral("firstPlayedAt"), first);
  summary.insert(QStringLiteral("lastPlayedAt"), last);
  summary.insert(QStringLiteral("topSingers"), buildStatisticsTopList(singerCounts, &singerNames));
  summary.insert(QStringLiteral("topSongs"), buildStatisticsTopList(songCounts));
  summary.insert(QStringLiteral("topArtists"), buildStatisticsTopList(artistCounts));
  // The calendar of the last year belongs to the statistics window, which
  // is not here yet.
  summary.insert(QStringLiteral("performanceCalendar"), QJsonObject());
  return summary;
}

QVariantList toStatisticsRows(const QJsonArray& rows) {
  QVariantList list;
  list.reserve(rows.size());
  for (const QJsonValue& row : rows) list.append(row.isObject() ? row.toObject().toVariantMap() : QVariantMap());
  return list;
}

}  // namespace zarn::qtquick
