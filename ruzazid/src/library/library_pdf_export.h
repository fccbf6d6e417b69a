// The whole library's song list as a PDF: the job the operator state's PDF
// export queues on its work queue, and the fonts it is handed. The job
// reads the library through one core snapshot and writes the file by
// rename, so a link at the target is replaced, never written through.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

struct zarn_core;

namespace zarn::qtquick {

struct LibraryPdfFonts {
  QFont title;    // 18 pt, weight 700
  QFont text;     // 9.5 pt: the song lines
  QFont heading;  // 8.8 pt: the subtitle and column headings
  QFont footer;   // 8 pt: page numbers
};

// From the application font; built on the GUI thread.
LibraryPdfFonts libraryPdfFonts(const QFont& applicationFont);

struct LibraryPdfRequest {
  QString target;
  bool twoColumns = false;
  bool landscape = false;
  LibraryPdfFonts fonts;
  // Checked once more just before the file is replaced.
  QStringList reservedPaths;
};

// {"ok": bool, "count": songs written}; any thread. `snapshotTaken` runs
// once the core has been read, after which the job no longer touches it.
QVariantMap writeLibraryPdfJob(zarn_core* core, const LibraryPdfRequest& request,
                               const std::function<void()>& snapshotTaken = {});

}  // namespace zarn::qtquick
