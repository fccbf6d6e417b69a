// The MP3 tag editor's file work: the leading ID3v2 tag read through the
// tag library, the record the editor shows, and the rewrite that replaces
// a file only after its staged copy read back right (the new tag as the
// edit produced it, every audio byte as it was). GUI thread.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

class QFileDevice;

namespace zarn::qtquick {

struct MetadataProcessResult {
  QJsonObject result;
  QByteArray newTag;
};

// Reads the leading tag of `file` (open for reading at offset 0) and runs
// the tag library's metadata entry over it, with `edits` or none.
MetadataProcessResult readMp3TagDocument(QFileDevice& file, const std::optional<QByteArray>& edits);

struct FileEditorTagRead {
  QVariantMap map;  // "path", "fileName", "loaded", the fields, the provider, "error"
  qint64 audioOffset = 0;
  bool ok = false;
};
FileEditorTagRead readFileEditorTag(const QString& path);

// The seven field texts in edit order.
inline const char* const kFileEditorFields[7] = {"title", "artist", "album", "year", "track", "genre", "comment"};

// Writes the seven fields of `edits` into the MP3 at `path` (a link is
// written through to its target and stays a link). False with `error` set
// (possibly empty) when nothing was replaced.
bool writeFileEditorTag(const QString& path, const QVariantMap& edits, QString& error);

// Empty when `staged` holds a leading tag whose fields are `fields` and
// which is `tagSize` bytes long, followed by exactly the bytes of
// `original` from `audioOffset` on; else why the replacement is cancelled.
QString stagedCopyReadBackError(QFileDevice& staged, const QJsonValue& fields, qint64 tagSize, QFileDevice& original,
                                qint64 audioOffset);

// tagsmith_structured_convert with selector 0 (JSON), 1 (GCF) or 2
// (automatic); empty bytes when the conversion fails.
QByteArray convertStructuredDocument(const QByteArray& bytes, int selector);

}  // namespace zarn::qtquick
