// The performance history as the operator takes it home: CSV, plain text
// and the body lines of the history PDF.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "exports/export_save_file.h"
#include "exports/paged_report_pdf.h"

namespace zarn::qtquick {

struct HistoryExportEntry {
  QString timeText;  // the locale's short date and time, or "Unknown time"
  QString isoTime;   // local ISO 8601 to the second; empty when unknown
  QString singer;
  QString artist;
  QString title;
  QString path;
};

// From a played time in seconds since the epoch and the stored texts.
HistoryExportEntry historyExportEntry(double playedAtSeconds, const QString& singer, const QString& artist,
                                      const QString& title, const QString& path);

// "played_at,singer,artist,title,path", then one line per entry, every
// field through the core's CSV quoting.
QByteArray historyCsvBytes(const QList<HistoryExportEntry>& entries);
// "time | singer | song" per entry.
QByteArray historyTextBytes(const QList<HistoryExportEntry>& entries);
QStringList historyPdfLines(const QList<HistoryExportEntry>& entries);

bool writeHistoryCsv(const ExportDestination& destination, const QList<HistoryExportEntry>& entries);
bool writeHistoryText(const ExportDestination& destination, const QList<HistoryExportEntry>& entries);

// The history and statistics PDF: the song list's layout with 13 point
// rows; the document is titled with the drawn title.
bool writeReportPdf(const ExportDestination& destination, const QString& title, const QString& subtitle,
                    const QStringList& lines, bool twoColumns, bool landscape, const PagedReportFonts& fonts);

// Title 18 pt bold, subtitle 9.5, body 8.6, footer 8.
PagedReportFonts reportPdfFonts(const QFont& applicationFont);

}  // namespace zarn::qtquick
