// The whole library's song list as a PDF: the job the operator state's PDF
// export queues on its work queue, and the fonts it is handed. The job
// reads the library through one core snapshot, sorts it and paints it page
// by page without holding the core.
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

#include "exports/export_save_file.h"
#include "exports/paged_report_pdf.h"
#include "state/list_orderings.h"

struct zarn_core;

namespace zarn::qtquick {

// From the application font (title 18 pt bold, subtitle 9.5, rows 8.8,
// footer 8); built on the GUI thread.
PagedReportFonts libraryPdfFonts(const QFont& applicationFont);

struct LibraryPdfRequest {
  ExportDestination destination;
  bool twoColumns = false;
  bool landscape = false;
  PagedReportFonts fonts;
};

// "Artist - Title", the title alone without an artist, the file's base name
// when both are blank.
QString songListRowText(const SongListRow& row);

// The sorted rows as PDF bytes; nothing when painting fails.
std::optional<QByteArray> renderSongListPdf(const QList<SongListRow>& rows, bool twoColumns, bool landscape,
                                            const PagedReportFonts& fonts);

// {"ok": bool, "count": songs in the library} or {"ok": false}; any
// thread. `snapshotTaken` runs once the core has been read (or could not
// be), after which the job no longer touches it.
QVariantMap writeLibraryPdfJob(zarn_core* core, const LibraryPdfRequest& request,
                               const std::function<void()>& snapshotTaken = {});

}  // namespace zarn::qtquick
