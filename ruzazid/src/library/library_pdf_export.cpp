/*
 * Copies the library out of a core snapshot and turns it into a saved song list PDF. The job runs
 * in a fixed order: take the snapshot, copy its rows into Qt strings, free it, tell the caller the
 * core is done with, then sort, paint and write. The slow steps therefore work on the job's own
 * rows and need nothing from the core.
 */
#include "library/library_pdf_export.h"

#include <QFileInfo>

#include <memory>

#include "zarn/library.h"

namespace zarn::qtquick {

namespace {

// Frees the snapshot through its C call on whichever return path drops the pointer.
struct SnapshotDeleter {
  void operator()(zarn_library_snapshot* snapshot) const { zarn_library_snapshot_free(snapshot); }
};

QVariantMap failed() { return {{QStringLiteral("ok"), false}}; }

QString utf8(const char* text) { return text == nullptr ? QString() : QString::fromUtf8(text); }

}  // namespace

PagedReportFonts libraryPdfFonts(const QFont& applicationFont) {
  return pagedReportFonts(applicationFont, 18, 9.5, 8.8, 8);
}

QString songListRowText(const SongListRow& row) {
  // Both texts go into a single arg call, so a "%2" inside an artist name is not replaced by the
  // title.
  QString text = row.artist.isEmpty() ? row.title : QStringLiteral("%1 - %2").arg(row.artist, row.title);
  if (text.trimmed().isEmpty()) text = QFileInfo(row.path).completeBaseName();
  return text;
}

std::optional<QByteArray> renderSongListPdf(const QList<SongListRow>& rows, bool twoColumns, bool landscape,
                                            const PagedReportFonts& fonts) {
  PagedReportOptions options;
  options.documentTitle = QStringLiteral("Zarn Song List");
  options.title = QStringLiteral("Song List");
  options.subtitle = QStringLiteral("%1 songs - generated %2").arg(rows.size()).arg(pagedReportDateText());
  options.rowHeight = 12;
  options.twoColumns = twoColumns;
  options.landscape = landscape;
  options.fonts = fonts;
  return renderPagedReportPdf(options, rows.size(), [&rows](qint64 n) { return songListRowText(rows.at(n)); });
}

QVariantMap writeLibraryPdfJob(zarn_core* core, const LibraryPdfRequest& request,
                               const std::function<void()>& snapshotTaken) {
  std::unique_ptr<zarn_library_snapshot, SnapshotDeleter> snapshot(core == nullptr ? nullptr
                                                                                   : zarn_core_library_snapshot(core));
  // A null core and a refused snapshot end alike; the callback still runs, so the caller learns
  // that the core is no longer used.
  if (!snapshot) {
    if (snapshotTaken) snapshotTaken();
    return failed();
  }
  const int count = zarn_library_snapshot_count(snapshot.get());
  QList<SongListRow> rows;
  rows.reserve(count);
  for (int n = 0; n < count; ++n) {
    rows.append({utf8(zarn_library_snapshot_artist(snapshot.get(), n)).trimmed(),
                 utf8(zarn_library_snapshot_title(snapshot.get(), n)).trimmed(),
                 utf8(zarn_library_snapshot_path(snapshot.get(), n))});
  }
  // Freed before the callback, which promises that the job is finished with the core.
  snapshot.reset();
  if (snapshotTaken) snapshotTaken();
  sortSongListRows(rows);
  const std::optional<QByteArray> pdf = renderSongListPdf(rows, request.twoColumns, request.landscape, request.fonts);
  if (!pdf) return failed();
  const ExportWriteResult written = saveExportFile(request.destination, *pdf);
  return {{QStringLiteral("ok"), written.ok}, {QStringLiteral("count"), count}};
}

}  // namespace zarn::qtquick
