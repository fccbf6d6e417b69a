// The MP3 tag editor of the operator state: one folder's MP3 files, the
// record of the selected one, its preview, and the safe save.
#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

#include "library/file_editor_tags.h"
#include "library/local_path_from_url.h"
#include "library/mp3_file_detection.h"
#include "library/tag_preview_lines.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

// Keeps one folder's listing as two parallel lists, display rows and absolute paths, so that one
// index addresses both. Loading a folder rebuilds the lists and drops the selection, and selecting
// a row reads that file's tag into the current record. Saving writes the edited fields to the
// selected path, then selects the row again so that the record comes from the file. A preview
// reads a tag without touching the selection.
void ZarnQtQuickOperatorState::showFileEditor() {
  fileEditorVisible_ = true;
  if (fileEditorFolder_.isEmpty() && !mediaFolder_.isEmpty()) {
    // The loader sets its own status and emits changed(), so returning here keeps its file count
    // or error on display. Once a folder is loaded, showing the editor again keeps that listing.
    loadFileEditorFolder(mediaFolder_);
    return;
  }
  status_ = QStringLiteral("MP3 Tag Editor visible");
  emit changed();
}

void ZarnQtQuickOperatorState::hideFileEditor() {
  fileEditorVisible_ = false;
  status_ = QStringLiteral("MP3 Tag Editor hidden");
  emit changed();
}

void ZarnQtQuickOperatorState::loadFileEditorFolder(const QString& folder) {
  const QString path = localPathFromUrlText(folder);
  const QFileInfo info(path);
  // isDir() follows links and is true for a link to a directory, so links need their own test. The
  // checks run before anything is cleared, so a refused folder leaves the old listing and
  // selection in place.
  if (path.isEmpty() || !info.isDir() || info.isSymLink()) {
    fileEditorStatus_ = QStringLiteral("Choose a readable folder");
    status_ = fileEditorStatus_;
    emit changed();
    return;
  }
  QDir dir(info.absoluteFilePath());
  QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::Unsorted);
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(entries.begin(), entries.end(), [&collator](const QFileInfo& a, const QFileInfo& b) {
    const int order = collator.compare(a.fileName(), b.fileName());
    // Names that differ only in case, such as "a.mp3" and "A.mp3", can collate as equal. The plain
    // comparison then decides, so the result does not depend on the unsorted directory order.
    return order != 0 ? order < 0 : a.fileName() < b.fileName();
  });

  // The selection is dropped with the lists, because an old index would point at a different file
  // in the new listing.
  fileEditorRows_.clear();
  fileEditorPaths_.clear();
  fileEditorSelectedIndex_ = -1;
  fileEditorTag_.clear();
  fileEditorFolder_ = dir.absolutePath();
  const QLocale locale;
  for (const QFileInfo& entry : std::as_const(entries)) {
    const QString file = entry.absoluteFilePath();
    // The test comes before both appends, so a skipped file leaves no gap and rows and paths stay
    // aligned.
    if (!isMp3File(file)) continue;
    fileEditorPaths_.append(file);
    fileEditorRows_.append(QVariantMap{
        {QStringLiteral("name"), entry.fileName()},
        {QStringLiteral("path"), file},
        {QStringLiteral("size"), locale.formattedDataSize(entry.size(), 2, QLocale::DataSizeIecFormat)},
        {QStringLiteral("modified"), locale.toString(entry.lastModified(), QLocale::ShortFormat)}});
  }
  fileEditorStatus_ = QStringLiteral("%1 MP3 files").arg(fileEditorRows_.size());
  status_ = QStringLiteral("MP3 Tag Editor loaded %1").arg(dir.dirName());
  emit changed();
}

void ZarnQtQuickOperatorState::selectFileEditorFile(int index) {
  if (index < 0 || index >= fileEditorRows_.size()) return;
  fileEditorSelectedIndex_ = index;
  // The row becomes selected even when the read reports an error; the error text then takes the
  // place of the "Editing" status.
  QVariantMap record = readFileEditorTag(fileEditorPaths_.at(index)).map;
  record.insert(QStringLiteral("index"), index);
  fileEditorTag_ = record;
  const QString error = record.value(QStringLiteral("error")).toString();
  fileEditorStatus_ =
      error.isEmpty() ? QStringLiteral("Editing %1").arg(record.value(QStringLiteral("fileName")).toString()) : error;
  status_ = fileEditorStatus_;
  emit changed();
}

QString ZarnQtQuickOperatorState::fileEditorTagPreview(int rowIndex) const {
  if (rowIndex < 0 || rowIndex >= fileEditorRows_.size()) return {};
  const FileEditorTagRead read = readFileEditorTag(fileEditorPaths_.at(rowIndex));
  const QString error = read.map.value(QStringLiteral("error")).toString();
  // The caller gets the read error as the preview text, while an index outside the list gives an
  // empty string.
  if (!error.isEmpty()) return error;
  return tagPreviewText(read.map);
}

bool ZarnQtQuickOperatorState::saveFileEditorTag(const QString& title, const QString& artist, const QString& album,
                                                 const QString& year, const QString& track, const QString& genre,
                                                 const QString& comment) {
  if (fileEditorSelectedIndex_ < 0 || fileEditorSelectedIndex_ >= fileEditorRows_.size()) {
    fileEditorStatus_ = QStringLiteral("Select an MP3 before saving");
    status_ = fileEditorStatus_;
    emit changed();
    return false;
  }
  const QVariantMap edits{{QStringLiteral("title"), title}, {QStringLiteral("artist"), artist},
                          {QStringLiteral("album"), album}, {QStringLiteral("year"), year},
                          {QStringLiteral("track"), track}, {QStringLiteral("genre"), genre},
                          {QStringLiteral("comment"), comment}};
  const int index = fileEditorSelectedIndex_;
  const QString path = fileEditorPaths_.at(index);
  QString error;
  if (!writeFileEditorTag(path, edits, error)) {
    // The writer may fail without giving a reason, so a general message stands in for an empty
    // error.
    fileEditorStatus_ = error.isEmpty() ? QStringLiteral("Could not save ID3 tag") : error;
    status_ = fileEditorStatus_;
    emit changed();
    return false;
  }
  // Selecting again sets an "Editing" status, so the "Saved" text has to be set after this call.
  selectFileEditorFile(index);
  fileEditorStatus_ = QStringLiteral("Saved %1").arg(QFileInfo(path).fileName());
  status_ = fileEditorStatus_;
  emit changed();
  return true;
}

}  // namespace zarn::qtquick
