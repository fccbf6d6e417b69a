/*
 * Renders a JSON statistics summary in three shapes: CSV, plain text and PDF body lines. Each one
 * puts out the four totals first, then walks kSections to list the top singers, songs and artists
 * from the summary's arrays. The small readers at the top turn absent or mistyped values into 0 or
 * empty text, so the builders need no checks of their own.
 */
#include "exports/statistics_reports.h"

#include <QJsonArray>

#include "exports/csv_field.h"

namespace zarn::qtquick {
namespace {

// toInteger falls back to 0 for a value that is not a whole number, so 2.5 or the string "5" also
// reads as 0.
QString count(const QJsonObject& summary, const char* key) {
  return QString::number(summary.value(QLatin1String(key)).toInteger(0));
}

// Ties one array of the summary, found by key, to its heading in the text and PDF and to its
// category word in the CSV.
struct Section {
  const char* title;
  const char* category;
  const char* key;
};

// The order here is the order of the sections in all three outputs. A new entry shows up in each
// of them without further code.
constexpr Section kSections[] = {
    {"Top Singers", "singer", "topSingers"}, {"Top Songs", "song", "topSongs"}, {"Top Artists", "artist", "topArtists"}};

// A row that is not an object reads as an empty one, giving an empty name here and a count of 0
// below.
QString rowName(const QJsonValue& row) { return row.toObject().value(QLatin1String("name")).toString(); }
QString rowCount(const QJsonValue& row) {
  return QString::number(row.toObject().value(QLatin1String("count")).toInteger(0));
}

}  // namespace

QByteArray statisticsCsvBytes(const QJsonObject& summary) {
  QString text = QStringLiteral("category,name,count\n");
  // These labels are fixed and hold no comma or quote, so they skip csvField. Names from the data
  // must go through it.
  text += QStringLiteral("summary,plays,") + count(summary, "historyCount") + QLatin1Char('\n');
  text += QStringLiteral("summary,unique singers,") + count(summary, "uniqueSingers") + QLatin1Char('\n');
  text += QStringLiteral("summary,unique songs,") + count(summary, "uniqueSongs") + QLatin1Char('\n');
  text += QStringLiteral("summary,unique artists,") + count(summary, "uniqueArtists") + QLatin1Char('\n');
  for (const Section& section : kSections) {
    // An absent key, or one that is not an array, gives an empty array, so the section adds no
    // lines.
    for (const QJsonValue& row : summary.value(QLatin1String(section.key)).toArray()) {
      text += QLatin1String(section.category) + QLatin1Char(',') + csvField(rowName(row)) + QLatin1Char(',') +
              rowCount(row) + QLatin1Char('\n');
    }
  }
  return text.toUtf8();
}

QByteArray statisticsTextBytes(const QJsonObject& summary) {
  QString text = QStringLiteral("Zarn Statistics\n\n");
  text += QStringLiteral("Plays: ") + count(summary, "historyCount") + QLatin1Char('\n');
  text += QStringLiteral("Unique singers: ") + count(summary, "uniqueSingers") + QLatin1Char('\n');
  text += QStringLiteral("Unique songs: ") + count(summary, "uniqueSongs") + QLatin1Char('\n');
  text += QStringLiteral("Unique artists: ") + count(summary, "uniqueArtists") + QStringLiteral("\n\n");
  for (const Section& section : kSections) {
    // The heading is written even when the section has no rows.
    text += QLatin1String(section.title) + QLatin1Char('\n');
    for (const QJsonValue& row : summary.value(QLatin1String(section.key)).toArray()) {
      text += rowCount(row) + QStringLiteral("  ") + rowName(row) + QLatin1Char('\n');
    }
    text += QLatin1Char('\n');
  }
  return text.toUtf8();
}

QStringList statisticsSummaryLines(const QJsonObject& summary) {
  // The empty last string is a spacer row between the totals and the first section.
  QStringList lines{QStringLiteral("Plays: %1").arg(count(summary, "historyCount")),
                    QStringLiteral("Unique singers: %1").arg(count(summary, "uniqueSingers")),
                    QStringLiteral("Unique songs: %1").arg(count(summary, "uniqueSongs")),
                    QStringLiteral("Unique artists: %1").arg(count(summary, "uniqueArtists")), QString()};
  for (const Section& section : kSections) {
    lines.append(QLatin1String(section.title));
    for (const QJsonValue& row : summary.value(QLatin1String(section.key)).toArray()) {
      // Both texts go in with one arg call, so a "%1" within a name stays as it is.
      lines.append(QStringLiteral("%1  %2").arg(rowCount(row), rowName(row)));
    }
    // Each section closes with a spacer too, so an empty summary gives 5 + 3 * 2 = 11 lines.
    lines.append(QString());
  }
  return lines;
}

// Gives back success alone; the error text from saveExportFile is dropped, as in the text variant
// below.
bool writeStatisticsCsv(const ExportDestination& destination, const QJsonObject& summary) {
  return saveExportFile(destination, statisticsCsvBytes(summary)).ok;
}

bool writeStatisticsText(const ExportDestination& destination, const QJsonObject& summary) {
  return saveExportFile(destination, statisticsTextBytes(summary)).ok;
}

}  // namespace zarn::qtquick
