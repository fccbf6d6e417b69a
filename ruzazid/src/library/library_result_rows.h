// What the library window and the song search overlay share about one
// result row: its copy text, its format label, where it lives on disk, and
// which songs a selection of row indexes names. Pure.
#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

namespace zarn::qtquick {

// "Artist - Title", the title alone without an artist; "Untitled" for an
// empty title.
QString resultCopyText(const QString& title, const QString& artist);
// The format trimmed and upper-cased, else the media path's upper-cased
// suffix (empty when the name has none).
QString resultFormatLabel(const QString& format, const QString& path);
// The name after the last separator.
QString resultFileName(const QString& path);
// The absolute path of the media file when it exists, else of the folder
// that would hold it; empty for an empty path.
QString resultLocation(const QString& path);
// The absolute folder that holds (or would hold) the media file; empty for
// an empty path. The file itself is never handed to a desktop handler.
QString resultFolder(const QString& path);
// Row indexes (any variant convertible to an integer) to song ids: indexes
// outside the rows and repeats dropped, in ascending row order.
QList<int> selectedRowSongIds(const QVariantList& rowIndexes, const QList<int>& songIds);

}  // namespace zarn::qtquick
