/*
 * Turns performance history into exports. historyExportEntry formats one stored play as display
 * and ISO texts; the CSV, text and PDF-line builders then lay out a list of such entries without
 * touching the disk. The write functions join a builder, or the paged PDF renderer, to
 * saveExportFile and pass on its success flag alone, so the error text is dropped here.
 */
#include "exports/history_reports.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

#include "exports/csv_field.h"

namespace zarn::qtquick {
namespace {

// Fills the gap for the text and PDF rows. The CSV takes entry.singer directly, so an unnamed
// singer stays empty there.
QString singerOrUnknown(const QString& singer) {
  return singer.isEmpty() ? QStringLiteral("Unknown singer") : singer;
}

// Both values go through one arg call, which fills the places in a single pass, so a "%1" inside
// an artist's name is not replaced by the title.
QString songLabel(const HistoryExportEntry& entry) {
  return entry.artist.isEmpty() ? entry.title : QStringLiteral("%1 - %2").arg(entry.artist, entry.title);
}

}  // namespace

HistoryExportEntry historyExportEntry(double playedAtSeconds, const QString& singer, const QString& artist,
                                      const QString& title, const QString& path) {
  HistoryExportEntry entry{QStringLiteral("Unknown time"), {}, singer, artist, title, path};
  // The finite test comes first because NaN or infinity has no usable rounded value. The upper
  // bound is the first second of the year 10000 in UTC, which keeps ISO years to four digits
  // there. Zero and negative times keep "Unknown time" and an empty isoTime.
  if (std::isfinite(playedAtSeconds) && playedAtSeconds > 0 && playedAtSeconds < 253402300800.0) {
    // Rounding to milliseconds keeps fractions: 1700000000.5 becomes 1700000000500.
    const QDateTime when =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(playedAtSeconds * 1000.0))).toLocalTime();
    entry.timeText = QLocale().toString(when, QLocale::ShortFormat);
    entry.isoTime = when.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
  }
  return entry;
}

QByteArray historyCsvBytes(const QList<HistoryExportEntry>& entries) {
  // The header names must stay in the order in which the loop appends the fields.
  QString text = QStringLiteral("played_at,singer,artist,title,path\n");
  for (const HistoryExportEntry& entry : entries) {
    text += csvField(entry.isoTime) + QLatin1Char(',') + csvField(entry.singer) + QLatin1Char(',') +
            csvField(entry.artist) + QLatin1Char(',') + csvField(entry.title) + QLatin1Char(',') +
            csvField(entry.path) + QLatin1Char('\n');
  }
  return text.toUtf8();
}

QByteArray historyTextBytes(const QList<HistoryExportEntry>& entries) {
  QString text;
  for (const HistoryExportEntry& entry : entries) {
    text += entry.timeText + QStringLiteral(" | ") + singerOrUnknown(entry.singer) + QStringLiteral(" | ") +
            songLabel(entry) + QLatin1Char('\n');
  }
  return text.toUtf8();
}

QStringList historyPdfLines(const QList<HistoryExportEntry>& entries) {
  QStringList lines;
  lines.reserve(entries.size());
  for (const HistoryExportEntry& entry : entries) {
    lines.append(QStringLiteral("%1 | %2 | %3").arg(entry.timeText, singerOrUnknown(entry.singer), songLabel(entry)));
  }
  return lines;
}

bool writeHistoryCsv(const ExportDestination& destination, const QList<HistoryExportEntry>& entries) {
  return saveExportFile(destination, historyCsvBytes(entries)).ok;
}

bool writeHistoryText(const ExportDestination& destination, const QList<HistoryExportEntry>& entries) {
  return saveExportFile(destination, historyTextBytes(entries)).ok;
}

bool writeReportPdf(const ExportDestination& destination, const QString& title, const QString& subtitle,
                    const QStringList& lines, bool twoColumns, bool landscape, const PagedReportFonts& fonts) {
  PagedReportOptions options;
  options.documentTitle = title;
  options.title = title;
  options.subtitle = subtitle;
  options.rowHeight = 13;
  options.twoColumns = twoColumns;
  options.landscape = landscape;
  options.fonts = fonts;
  // The lambda holds lines by reference, which is sound because the renderer calls it before
  // returning.
  const auto pdf = renderPagedReportPdf(options, lines.size(), [&lines](qint64 n) { return lines.at(n); });
  // A failed render stops here, before the destination is resolved or written.
  return pdf && saveExportFile(destination, *pdf).ok;
}

PagedReportFonts reportPdfFonts(const QFont& applicationFont) {
  return pagedReportFonts(applicationFont, 18, 9.5, 8.6, 8);
}

}  // namespace zarn::qtquick
