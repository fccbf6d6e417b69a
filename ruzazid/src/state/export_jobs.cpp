// The history, statistics and DJ profile exports: each starter checks what
// it exports and where, announces it and hands the write to the Background
// lane; the completion reports the outcome on the status line.
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>

#include "exports/history_reports.h"
#include "exports/statistics_reports.h"
#include "library/export_destination.h"
#include "profiles/exportable_profile.h"
#include "state/string_from_core_text.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/history.h"

namespace zarn::qtquick {
namespace {

// The history exports take the rows the history window shows: newest first.
constexpr int kHistoryExportLimit = 2000;

// The application font exists only with a QGuiApplication. Under a plain QCoreApplication, or with
// no application object, the cast gives null and a default font is used.
QFont applicationFontOrDefault() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr ? QGuiApplication::font() : QFont();
}

// For 12 entries the text starts with "12 performances - generated", followed by the date text.
QString performancesSubtitle(qint64 count) {
  return QStringLiteral("%1 performances - generated %2").arg(count).arg(pagedReportDateText());
}

}  // namespace

// Joins the configured folders, the active ones and the single media folder, which is added only
// if it is not blank. A folder named in more than one of them is kept once.
QStringList ZarnQtQuickOperatorState::exportMediaFolders() const {
  QStringList folders = mediaFolders_ + activeMediaFolders_;
  if (!mediaFolder_.trimmed().isEmpty()) folders.append(mediaFolder_);
  folders.removeDuplicates();
  return folders;
}

// The library's paths are refreshed first, because they become the reserved paths that the target
// is checked against. The result is a copy, so a job can carry it to another thread.
ExportDestination ZarnQtQuickOperatorState::exportDestinationFor(const QString& target) {
  refreshLibraryMediaPaths();
  return {target, exportMediaFolders(), libraryMediaPaths_};
}

// An empty text means the export may go ahead. A missing core or an empty target is refused with
// the media-library text, without resolving anything.
QString ZarnQtQuickOperatorState::exportDestinationRefusal(const QString& target) {
  if (core() == nullptr || target.isEmpty()) return exportDestinationRefusalText(ExportDestinationVerdict::MediaLibrary);
  const ExportDestination destination = exportDestinationFor(target);
  return exportDestinationRefusalText(
      resolveExportDestination(destination.path, destination.mediaFolders, destination.reservedPaths).verdict);
}

// The common path of the report exports: check the target, announce the start, write on the
// Background lane, then show one of the two closing texts. The write function runs off the GUI
// thread and must therefore own what it uses, which is why the callers capture by value.
void ZarnQtQuickOperatorState::startReportExport(const QString& target, const QString& startedText,
                                                 std::function<bool(const ExportDestination&)> write,
                                                 const QString& doneText, const QString& failedText) {
  // A refusal replaces the status text and no job is started.
  if (const QString refusal = exportDestinationRefusal(target); !refusal.isEmpty()) {
    status_ = refusal;
    emit changed();
    return;
  }
  const ExportDestination destination = exportDestinationFor(target);
  status_ = startedText;
  emit changed();
  runMediaCheck([destination, write = std::move(write)] { return QVariantMap{{QStringLiteral("ok"), write(destination)}}; },
                [this, doneText, failedText](const QVariantMap& result) {
                  // Only the ok value decides. The writers return a plain bool, so the failure
                  // text is the fixed one from the caller and gives no cause.
                  status_ = result.value(QStringLiteral("ok")).toBool() ? doneText : failedText;
                  emit changed();
                },
                ZarnMediaWorkQueue::Background);
}

// Copies the rows out of the core before a job starts, so later plays do not change an export that
// is already running.
QList<HistoryExportEntry> ZarnQtQuickOperatorState::historyExportEntries() {
  QList<HistoryExportEntry> entries;
  zarn_core* context = core();
  if (context == nullptr) return entries;
  const int count = zarn_core_history_count(context);
  // With 2500 entries the first index is 500 and the loop runs from 2499 down to 500, which makes
  // 2000 rows. With 30 entries the difference is negative, so it starts at 0 and takes them all.
  const int first = std::max(0, count - kHistoryExportLimit);
  entries.reserve(count - first);
  for (int n = count - 1; n >= first; --n) {
    entries.append(historyExportEntry(zarn_core_history_played_at(context, n),
                                      stringFromCoreText(zarn_core_history_singer_name(context, n)),
                                      stringFromCoreText(zarn_core_history_artist(context, n)),
                                      stringFromCoreText(zarn_core_history_title(context, n)),
                                      stringFromCoreText(zarn_core_history_path(context, n))));
  }
  return entries;
}

void ZarnQtQuickOperatorState::exportHistory(const QString& path, HistoryExportFormat format, bool twoColumns,
                                             bool landscape) {
  // Checked before the target, so an empty history is reported whatever path was given.
  if (core() == nullptr || zarn_core_history_count(core()) <= 0) {
    status_ = QStringLiteral("No history to export");
    emit changed();
    return;
  }
  // One copy of the rows serves whichever format is chosen; the text and CSV jobs capture the list
  // itself, the PDF job only the lines made from it.
  const QList<HistoryExportEntry> entries = historyExportEntries();
  switch (format) {
    case HistoryExportFormat::Text: {
      const QString target = exportFilePath(path, QStringLiteral("txt"));
      // An empty target ends the export without a message, and the status line keeps its text. The
      // other formats do the same.
      if (target.isEmpty()) return;
      startReportExport(
          target, QStringLiteral("Exporting history to text"),
          [entries](const ExportDestination& destination) { return writeHistoryText(destination, entries); },
          QStringLiteral("History text exported"), QStringLiteral("History text export failed"));
      return;
    }
    case HistoryExportFormat::Csv: {
      const QString target = exportFilePath(path, QStringLiteral("csv"));
      if (target.isEmpty()) return;
      startReportExport(
          target, QStringLiteral("Exporting history to CSV"),
          [entries](const ExportDestination& destination) { return writeHistoryCsv(destination, entries); },
          QStringLiteral("History CSV exported"), QStringLiteral("History CSV export failed"));
      return;
    }
    case HistoryExportFormat::Pdf: {
      const QString target = exportFilePath(path, QStringLiteral("pdf"));
      if (target.isEmpty()) return;
      // Lines, subtitle and fonts are prepared before the job starts, because the application font
      // belongs to the GUI side. The job receives finished values.
      const QStringList lines = historyPdfLines(entries);
      // Counts the exported rows rather than the whole history, so it does not go above the export
      // limit.
      const QString subtitle = performancesSubtitle(entries.size());
      const PagedReportFonts fonts = reportPdfFonts(applicationFontOrDefault());
      startReportExport(
          target, QStringLiteral("Exporting history to PDF"),
          [lines, subtitle, fonts, twoColumns, landscape](const ExportDestination& destination) {
            return writeReportPdf(destination, QStringLiteral("History"), subtitle, lines, twoColumns, landscape,
                                  fonts);
          },
          QStringLiteral("History PDF exported"), QStringLiteral("History PDF export failed"));
      return;
    }
  }
}

// The two layout arguments matter only for PDF, so text and CSV pass false for both.
void ZarnQtQuickOperatorState::exportHistoryText(const QString& path) {
  exportHistory(path, HistoryExportFormat::Text, false, false);
}

void ZarnQtQuickOperatorState::exportHistoryCsv(const QString& path) {
  exportHistory(path, HistoryExportFormat::Csv, false, false);
}

void ZarnQtQuickOperatorState::exportHistoryPdf(const QString& path, bool twoColumns, bool landscape) {
  exportHistory(path, HistoryExportFormat::Pdf, twoColumns, landscape);
}

void ZarnQtQuickOperatorState::exportStatistics(const QString& path, HistoryExportFormat format, bool twoColumns,
                                                bool landscape) {
  // The summary is taken once, and both the check below and the report use it, so the play count
  // and the figures belong together.
  const QJsonObject summary = currentStatisticsSnapshot(false);
  // A missing count reads as 0 and is treated the same as having no statistics.
  const qint64 plays = summary.value(QLatin1String("historyCount")).toInteger(0);
  if (plays <= 0) {
    status_ = QStringLiteral("No statistics to export");
    emit changed();
    return;
  }
  switch (format) {
    case HistoryExportFormat::Text: {
      const QString target = exportFilePath(path, QStringLiteral("txt"));
      if (target.isEmpty()) return;
      startReportExport(
          target, QStringLiteral("Exporting statistics to text"),
          [summary](const ExportDestination& destination) { return writeStatisticsText(destination, summary); },
          QStringLiteral("Statistics text exported"), QStringLiteral("Statistics text export failed"));
      return;
    }
    case HistoryExportFormat::Csv: {
      const QString target = exportFilePath(path, QStringLiteral("csv"));
      if (target.isEmpty()) return;
      startReportExport(
          target, QStringLiteral("Exporting statistics to CSV"),
          [summary](const ExportDestination& destination) { return writeStatisticsCsv(destination, summary); },
          QStringLiteral("Statistics CSV exported"), QStringLiteral("Statistics CSV export failed"));
      return;
    }
    case HistoryExportFormat::Pdf: {
      const QString target = exportFilePath(path, QStringLiteral("pdf"));
      if (target.isEmpty()) return;
      // As in the history export, the text lines are made before the job, which then only lays out
      // and writes the pages.
      const QStringList lines = statisticsSummaryLines(summary);
      // The number here is the play count from the summary, not the number of lines in the report.
      const QString subtitle = performancesSubtitle(plays);
      const PagedReportFonts fonts = reportPdfFonts(applicationFontOrDefault());
      startReportExport(
          target, QStringLiteral("Exporting statistics to PDF"),
          [lines, subtitle, fonts, twoColumns, landscape](const ExportDestination& destination) {
            return writeReportPdf(destination, QStringLiteral("Statistics"), subtitle, lines, twoColumns, landscape,
                                  fonts);
          },
          QStringLiteral("Statistics PDF exported"), QStringLiteral("Statistics PDF export failed"));
      return;
    }
  }
}

void ZarnQtQuickOperatorState::exportStatisticsText(const QString& path) {
  exportStatistics(path, HistoryExportFormat::Text, false, false);
}

void ZarnQtQuickOperatorState::exportStatisticsCsv(const QString& path) {
  exportStatistics(path, HistoryExportFormat::Csv, false, false);
}

void ZarnQtQuickOperatorState::exportStatisticsPdf(const QString& path, bool twoColumns, bool landscape) {
  exportStatistics(path, HistoryExportFormat::Pdf, twoColumns, landscape);
}

void ZarnQtQuickOperatorState::exportDJProfile(int profileRow, const QString& path) {
  // Row 0 is the built-in profile, which has nothing of its own to export.
  if (profileRow < 1 || profileRow > djProfiles_.size()) return;
  const QJsonValue stored = djProfiles_.at(profileRow - 1);
  // An entry that is not a JSON object is passed over without a message.
  if (!stored.isObject()) return;
  // Another profile's password cannot be asked for here: a protected one is
  // exported only while it is the selected (unlocked) profile.
  const QString id = stored.toObject().value(QLatin1String("id")).toString();
  // Either sign is enough: a password record kept under the profile's id, or a non-empty hash
  // inside the profile itself.
  const bool protectedProfile = legacyProfilePasswordRecords_.contains(id) ||
                                !stored.toObject().value(QLatin1String("passwordHash")).toString().isEmpty();
  if (protectedProfile && id != selectedDJProfileId_) {
    status_ = QStringLiteral("Profile password is incorrect");
    emit changed();
    return;
  }
  const QString target = exportFilePath(path, QStringLiteral("zarn-profile.json"));
  if (target.isEmpty()) return;
  // The file's bytes are made before the job, so edits to the profile while it is being written do
  // not reach the file.
  const QByteArray bytes = djProfileFileBytes(stored.toObject(), sharedVenueRepositories_);
  const ExportDestination destination = exportDestinationFor(target);
  status_ = QStringLiteral("Exporting profile: %1").arg(QFileInfo(target).fileName());
  emit changed();
  runMediaCheck(
      [destination, bytes] {
        const ExportWriteResult written = saveExportFile(destination, bytes);
        // Unlike the report exports, this one carries the cause back, and the completion adds it
        // to the status text.
        if (!written.ok) return QVariantMap{{QStringLiteral("ok"), false}, {QStringLiteral("error"), written.error}};
        // The name is taken from the destination and travels with the result, so the completion
        // needs to capture nothing but this object.
        return QVariantMap{{QStringLiteral("ok"), true},
                           {QStringLiteral("fileName"), QFileInfo(destination.path).fileName()}};
      },
      [this](const QVariantMap& result) {
        if (result.value(QStringLiteral("ok")).toBool()) {
          status_ = QStringLiteral("Profile exported: %1").arg(result.value(QStringLiteral("fileName")).toString());
        } else {
          status_ = QStringLiteral("Could not finish profile export: %1")
                        .arg(result.value(QStringLiteral("error")).toString());
        }
        emit changed();
      },
      ZarnMediaWorkQueue::Background);
}

}  // namespace zarn::qtquick
