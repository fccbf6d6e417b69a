/*
 * Reads an MP3's tag into a map for the editor, and saves edits by building a complete replacement
 * file next to the original. readMp3TagDocument is the shared way into the tag library for
 * display, for applying edits and for checking the staged copy. A save has a fixed order: convert
 * the edits, produce the new tag, copy the audio behind it, sync, read back, rename. The target is
 * only read until the rename, so a failure before that leaves its content alone and the temporary
 * file is removed.
 */
#include "library/file_editor_tags.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryFile>

#include <unistd.h>

#include <array>
#include <filesystem>

#include "zarn/platform/durable_file.h"
#include "zarn/provider.h"
#include "zarn/tagsmith_id3.h"
#include "zarn/tagsmith_metadata.h"
#include "zarn/tagsmith_structured.h"

namespace zarn::qtquick {
namespace {

constexpr qint64 kCopyPiece = 1048576;

// Both parts are copied or parsed during the callback, so the result does not refer to the
// library's buffers afterwards. The new tag is set only when bytes come with the answer.
void collectMetadata(const char* document, size_t documentLength, const uint8_t* bytes, size_t bytesLength,
                     void* context) {
  auto* out = static_cast<MetadataProcessResult*>(context);
  out->result = QJsonDocument::fromJson(QByteArray(document, static_cast<qsizetype>(documentLength))).object();
  if (bytes != nullptr && bytesLength > 0)
    out->newTag = QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(bytesLength));
}

void collectConverted(const uint8_t* bytes, size_t length, void* context) {
  *static_cast<QByteArray*>(context) = QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
}

QString providerFromFileName(const QString& baseName) {
  const QByteArray stem = baseName.toUtf8();
  std::array<char, 16> code{};
  uint64_t length = 0;
  const AdmissionResult result = zarn_lib_provider_resolve_catalogued(stem.constData(), static_cast<uint64_t>(stem.size()),
                                                                      code.data(), code.size(), &length);
  // The code is used by its reported length, not as a terminated string; a length above the
  // 16-byte buffer is refused because reading it would run past the array.
  if (result.reason != ZARN_REASON_ACCEPTED || length > code.size()) return {};
  return QString::fromUtf8(code.data(), static_cast<qsizetype>(length));
}

// The file a save writes: a link's final target, so the link stays a link.
QString saveTargetOf(const QString& path) {
  const QFileInfo info(path);
  if (!info.isSymLink()) return path;
  // A dangling link has no canonical path, so the link's own path is returned and the save then
  // stops when it cannot open it.
  const QString target = info.canonicalFilePath();
  return target.isEmpty() ? path : target;
}

// Whether `staged` from `stagedOffset` on holds exactly the bytes of
// `original` from `originalOffset` to its end.
bool sameAudio(QFileDevice& staged, qint64 stagedOffset, QFileDevice& original, qint64 originalOffset) {
  if (!staged.seek(stagedOffset) || !original.seek(originalOffset)) return false;
  // Equal remaining lengths are required first, which refuses a short or long copy without reading
  // any audio.
  if (staged.size() - stagedOffset != original.size() - originalOffset) return false;
  QByteArray a, b;
  while (true) {
    a = staged.read(kCopyPiece);
    b = original.read(kCopyPiece);
    // Two empty reads mean either the end of both files or a failed read, so the error states
    // decide which one it was.
    if (a.isEmpty() && b.isEmpty()) return !staged.error() && !original.error();
    if (a != b) return false;
  }
}

}  // namespace

// tagSize serves as the length of the new tag and as the offset where audio must begin: for a tag
// of 2058 bytes the read-back has to report 2058. The fields are compared as a whole, so an extra
// field fails as surely as a missing or altered one. Both devices are left at other positions.
QString stagedCopyReadBackError(QFileDevice& staged, const QJsonValue& fields, qint64 tagSize, QFileDevice& original,
                                qint64 audioOffset) {
  if (!staged.seek(0)) return QStringLiteral("Could not read back the saved MP3; replacement cancelled");
  const MetadataProcessResult readBack = readMp3TagDocument(staged, std::nullopt);
  if (!readBack.result.value(QStringLiteral("ok")).toBool(false) ||
      readBack.result.value(QStringLiteral("fields")) != fields ||
      readBack.result.value(QStringLiteral("audioOffset")).toInteger() != tagSize)
    return QStringLiteral("The saved ID3 tag did not read back; replacement cancelled");
  if (!sameAudio(staged, tagSize, original, audioOffset))
    return QStringLiteral("The saved MP3 audio did not read back unchanged; replacement cancelled");
  return {};
}

// Reads from the current position, so the caller must have the file at its start. Ten bytes are
// enough to learn the tag's size, and only the rest of the tag is read after that, not the audio.
MetadataProcessResult readMp3TagDocument(QFileDevice& file, const std::optional<QByteArray>& edits) {
  MetadataProcessResult out;
  QByteArray bytes = file.read(10);
  if (file.error() != QFileDevice::NoError) {
    // This document has no "ok" member, so callers that read it with a default of false treat it
    // as a failure and find the text under "error".
    out.result = QJsonObject{{QStringLiteral("error"), file.errorString()}};
    return out;
  }
  const int64_t size = tagsmith_id3_tag_size(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                             static_cast<size_t>(bytes.size()));
  // No second read is needed when the reported size fits in the bytes at hand. A file cut off
  // inside its tag yields fewer bytes than the size, and the library is given what there is.
  if (size > bytes.size()) {
    bytes += file.read(size - bytes.size());
    if (file.error() != QFileDevice::NoError) {
      out.result = QJsonObject{{QStringLiteral("error"), file.errorString()}};
      return out;
    }
  }
  // The library needs a buffer even for an empty file.
  static const char kNothing = 0;
  const auto* tag = reinterpret_cast<const uint8_t*>(bytes.isEmpty() ? &kNothing : bytes.constData());
  // A null pointer marks a plain read; edits are passed on only when the optional holds a value.
  const auto* editBytes = edits ? reinterpret_cast<const uint8_t*>(edits->constData()) : nullptr;
  tagsmith_metadata_process(tag, static_cast<size_t>(bytes.size()), editBytes,
                            edits ? static_cast<size_t>(edits->size()) : 0, &collectMetadata, &out);
  return out;
}

FileEditorTagRead readFileEditorTag(const QString& path) {
  FileEditorTagRead read;
  const QFileInfo info(path);
  read.map.insert(QStringLiteral("path"), path);
  read.map.insert(QStringLiteral("fileName"), info.fileName());
  // Set before anything can fail, so the early returns also leave a map with this key; a
  // successful read overwrites it.
  read.map.insert(QStringLiteral("loaded"), false);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    read.map.insert(QStringLiteral("error"), file.errorString());
    return read;
  }
  const MetadataProcessResult document = readMp3TagDocument(file, std::nullopt);
  const QJsonObject& result = document.result;
  read.ok = result.value(QStringLiteral("ok")).toBool(false);
  if (!read.ok) {
    read.map.insert(QStringLiteral("error"), result.value(QStringLiteral("error")).toString());
    return read;
  }
  const QJsonObject fields = result.value(QStringLiteral("fields")).toObject();
  for (auto it = fields.begin(); it != fields.end(); ++it) read.map.insert(it.key(), it.value().toVariant());
  read.map.insert(QStringLiteral("loaded"), result.value(QStringLiteral("loaded")).toBool());
  QString provider = result.value(QStringLiteral("ruzazidProvider")).toString();
  QString source;
  // Presence decides, not the text: a provider that is stored but empty keeps the source
  // "metadata" and is not replaced by a guess from the file name.
  if (result.value(QStringLiteral("ruzazidProviderPresent")).toBool()) {
    source = QStringLiteral("metadata");
  } else {
    provider = providerFromFileName(info.completeBaseName());
    if (!provider.isEmpty()) source = QStringLiteral("filename");
  }
  read.map.insert(QStringLiteral("ruzazidProvider"), provider);
  read.map.insert(QStringLiteral("ruzazidProviderSource"), source);
  read.audioOffset = result.value(QStringLiteral("audioOffset")).toInteger();
  return read;
}

QByteArray convertStructuredDocument(const QByteArray& bytes, int selector) {
  QByteArray out;
  // A negative selector is refused here because the cast below would turn it into a large unsigned
  // number.
  if (bytes.isEmpty() || selector < 0) return out;
  if (!tagsmith_structured_convert(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()),
                                   static_cast<uint32_t>(selector), &collectConverted, &out))
    return {};
  return out;
}

bool writeFileEditorTag(const QString& path, const QVariantMap& edits, QString& error) {
  error.clear();
  QJsonObject document;
  // A key missing from edits is sent as an empty string, and the read-back below expects such a
  // field to be gone. Callers therefore pass the values they want to keep as well as the changed
  // ones.
  for (const char* key : kFileEditorFields) {
    const QString name = QLatin1String(key);
    document.insert(name, edits.value(name).toString());
  }
  const QByteArray editDocument =
      convertStructuredDocument(QJsonDocument(document).toJson(QJsonDocument::Compact), 2);
  // An empty document would read as "no edits" and write the tag away.
  if (editDocument.isEmpty()) return false;

  const QString target = saveTargetOf(path);
  QFile original(target);
  if (!original.open(QIODevice::ReadOnly)) {
    error = original.errorString();
    return false;
  }
  const qint64 startingSize = original.size();
  const MetadataProcessResult edited = readMp3TagDocument(original, editDocument);
  if (!edited.result.value(QStringLiteral("ok")).toBool(false)) {
    error = edited.result.value(QStringLiteral("error")).toString();
    return false;
  }
  const qint64 audioOffset = edited.result.value(QStringLiteral("audioOffset")).toInteger();
  // The seek also places the original at the first audio byte, where the copy loop starts reading.
  if (audioOffset < 0 || !original.seek(audioOffset)) {
    error = QStringLiteral("Could not seek to MP3 audio data");
    return false;
  }

  // Staged beside the target, with its permissions; removed unless renamed.
  const QFileInfo targetInfo(target);
  // The same folder keeps the later rename within one file system, where it can replace the target
  // without copying.
  QTemporaryFile staged(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName() +
                        QStringLiteral(".XXXXXX.tagsave"));
  // Opening comes first because the temporary file has no name or handle before it; the tag is
  // written next so that the audio follows it directly.
  if (!staged.open() || !staged.setPermissions(targetInfo.permissions()) ||
      staged.write(edited.newTag) != edited.newTag.size()) {
    error = staged.errorString();
    return false;
  }
  qint64 copied = 0;
  while (!original.atEnd()) {
    const QByteArray piece = original.read(kCopyPiece);
    // An empty piece before the end counts as a failure; otherwise the loop could spin without
    // progress.
    if (original.error() != QFileDevice::NoError || piece.isEmpty()) {
      error = QStringLiteral("Could not read MP3 audio data");
      return false;
    }
    if (staged.write(piece) != piece.size()) {
      error = staged.errorString();
      return false;
    }
    copied += piece.size();
  }
  const QString changed = QStringLiteral("MP3 changed during metadata editing; replacement cancelled");
  // For a file of 5000000 bytes with audio at 4096, exactly 4995904 bytes must have been copied. A
  // new QFileInfo is made so that the size is looked up again and not taken from an earlier cached
  // value.
  if (QFileInfo(target).size() != startingSize || copied != startingSize - audioOffset) {
    error = changed;
    return false;
  }
  // The flush hands Qt's buffer to the system and fsync pushes it to the disk; in the other order
  // the buffered bytes would miss the sync.
  if (!staged.flush() || ::fsync(staged.handle()) != 0) {
    error = staged.errorString();
    return false;
  }

  // Read the staged copy back before it may replace anything.
  // The tag library answers with the fields as they were; every field is
  // sent, so what must read back is each edit trimmed, empty ones absent.
  QJsonObject expected;
  for (const char* key : kFileEditorFields) {
    const QString value = document.value(QLatin1String(key)).toString().trimmed();
    if (!value.isEmpty()) expected.insert(QLatin1String(key), value);
  }
  error = stagedCopyReadBackError(staged, expected, edited.newTag.size(), original, audioOffset);
  if (!error.isEmpty()) return false;
  // Looks again because syncing and reading back a large file take time in which the original may
  // have grown or shrunk.
  if (QFileInfo(target).size() != startingSize) {
    error = changed;
    return false;
  }

  original.close();
  const std::filesystem::path from(staged.fileName().toStdString());
  const platform::Status renamed = platform::renameSynced(from, std::filesystem::path(target.toStdString()));
  if (!renamed) {
    error = QString::fromStdString(renamed.error().message());
    return false;
  }
  // The staged name no longer exists after the rename, so the destructor must not try to remove
  // it. When the rename fails, removal is still on and clears the staged copy.
  staged.setAutoRemove(false);
  return true;
}

}  // namespace zarn::qtquick
