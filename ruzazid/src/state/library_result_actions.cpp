// Copying and showing a result row, the rule that keeps an export from
// overwriting a song, and the start of the library's PDF export.
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "library/export_destination.h"
#include "library/library_pdf_export.h"
#include "library/library_result_rows.h"
#include "state/string_from_core_text.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/core.h"

namespace zarn::qtquick {

// Shared end of the four copy actions. Empty text, such as a row without a path, leaves both the
// clipboard and the status as they were.
void ZarnQtQuickOperatorState::copyResultToClipboard(const QString& text, const QString& statusText) {
  if (text.isEmpty()) return;
  // The clipboard belongs to the GUI application object. Under a plain core application the cast
  // gives null and the clipboard is not touched.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()); gui != nullptr) {
    QGuiApplication::clipboard()->setText(text);
  }
  status_ = statusText;
  emit changed();
}

void ZarnQtQuickOperatorState::revealResultFolder(const QString& path) {
  // Only the folder goes to the desktop: handing it the media file would run
  // whatever was indexed as a song with its associated program.
  const QString folder = resultFolder(path);
  // Without a folder there is nothing to open, so the status keeps its earlier text.
  if (folder.isEmpty()) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
  status_ = QStringLiteral("Opened song location");
  emit changed();
}

void ZarnQtQuickOperatorState::copyLibraryResultText(int resultIndex) {
  copyResultToClipboard(libraryResultText(resultIndex), QStringLiteral("Copied song text"));
}

void ZarnQtQuickOperatorState::copyLibraryResultPath(int resultIndex) {
  copyResultToClipboard(libraryResultPath(resultIndex), QStringLiteral("Copied song path"));
}

void ZarnQtQuickOperatorState::revealLibraryResult(int resultIndex) { revealResultFolder(libraryResultPath(resultIndex)); }

void ZarnQtQuickOperatorState::copySearchResultText(int resultIndex) {
  copyResultToClipboard(searchResultText(resultIndex), QStringLiteral("Copied song text"));
}

void ZarnQtQuickOperatorState::copySearchResultPath(int resultIndex) {
  copyResultToClipboard(searchResultPath(resultIndex), QStringLiteral("Copied song path"));
}

void ZarnQtQuickOperatorState::revealSearchResult(int resultIndex) { revealResultFolder(searchResultPath(resultIndex)); }

// Keeps a list of the media and CDG paths of all songs and reads it again only when the library
// revision has moved. With 7 stored and 7 reported the list stands; with 8 reported all songs are
// walked again.
void ZarnQtQuickOperatorState::refreshLibraryMediaPaths() {
  if (core() == nullptr) {
    // Revision 0 never counts as a match below, so the first call after a core is back fills the
    // list again.
    libraryMediaPathsRevision_ = 0;
    libraryMediaPaths_.clear();
    return;
  }
  const quint64 revision = zarn_core_library_revision(core());
  if (revision != 0 && revision == libraryMediaPathsRevision_) return;
  QStringList paths;
  const int count = zarn_core_song_count(core());
  // Room for two paths per song, the media file and its CDG file: 500 songs reserve 1000 places.
  // Empty paths are left out, so the list may end up shorter.
  paths.reserve(count * 2);
  for (int n = 0; n < count; ++n) {
    const QString path = stringFromCoreText(zarn_core_song_path(core(), n));
    if (!path.isEmpty()) paths.append(path);
    const QString cdgPath = stringFromCoreText(zarn_core_song_cdg_path(core(), n));
    if (!cdgPath.isEmpty()) paths.append(cdgPath);
  }
  libraryMediaPaths_ = paths;
  // Stores the revision read before the walk. Had the library changed during the walk, the next
  // call would see a different number and read again.
  libraryMediaPathsRevision_ = revision;
}

bool ZarnQtQuickOperatorState::exportDestinationAllowed(const QString& path) {
  return exportDestinationRefusal(path).isEmpty();
}

void ZarnQtQuickOperatorState::exportLibraryPdf(const QString& path, bool twoColumns, bool landscape) {
  if (core() == nullptr) return;
  const QString target = exportFilePath(path, QStringLiteral("pdf"));
  if (target.isEmpty()) return;
  // The refusal is asked for target, the path that exportFilePath returned, because that is the
  // file the job will write, not the raw path from the caller.
  if (const QString refusal = exportDestinationRefusal(target); !refusal.isEmpty()) {
    status_ = refusal;
    emit changed();
    return;
  }
  // All that the job needs is copied into the request here, fonts included, so writing the PDF
  // reads no member of this object.
  LibraryPdfRequest request;
  request.destination = exportDestinationFor(target);
  request.twoColumns = twoColumns;
  request.landscape = landscape;
  request.fonts = libraryPdfFonts(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
                                      ? QGuiApplication::font()
                                      : QFont());
  status_ = QStringLiteral("Exporting library to PDF");
  emit changed();
  // A restore must not free the core before the job has copied the library.
  zarn_core* context = core();
  // One flag per export, shared by every copy of release. It records whether this export still
  // counts as a reader of the core.
  auto reading = std::make_shared<std::atomic_bool>(true);
  // Raised before the job is submitted, so there is no moment in which a submitted export is not
  // counted.
  ++*libraryPdfReadsPending_;
  auto release = [reading, pending = libraryPdfReadsPending_] {
    // The exchange returns true only for the first call, so the count drops once although both the
    // job and the completion hold release. With two exports pending, calling the first one's
    // release twice takes the count from 2 to 1, not to 0.
    if (reading->exchange(false)) --*pending;
  };
  runMediaCheck([context, request, release] { return writeLibraryPdfJob(context, request, release); },
                [this, release](const QVariantMap& result) {
                  // Covers the case in which the job never ran and so could not release; after a
                  // job that did, this call changes nothing.
                  release();
                  // A refused submission carries no "ok" and reads as a failure.
                  if (result.value(QStringLiteral("ok")).toBool()) {
                    status_ = QStringLiteral("Exported %1 songs to PDF")
                                  .arg(result.value(QStringLiteral("count")).toInt());
                  } else {
                    status_ = QStringLiteral("PDF export failed");
                  }
                  emit changed();
                },
                ZarnMediaWorkQueue::Background);
}

}  // namespace zarn::qtquick
