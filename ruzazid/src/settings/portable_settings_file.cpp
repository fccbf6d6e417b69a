/*
 * Loads and saves the settings document as one JSON object in a file. Saving is a read, a merge
 * and a replacement: it takes the file's present object through the same bounded read and parse as
 * loading, lays the new document over it and swaps the file. No function here locks the mutex
 * itself. A writer has to hold it around the whole call, or two writers could merge over the same
 * old content and one would lose its changes.
 */
#include "settings/portable_settings_file.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>

#include <string_view>

#include "settings/portable_settings_document.h"
#include "zarn/platform/bounded_read.h"
#include "zarn/platform/durable_file.h"
#include "zarn/platform/native_path.h"

namespace zarn::qtquick {
namespace {

zarn::platform::Result<std::filesystem::path> nativePath(const QString& path) {
  const QByteArray utf8 = path.toUtf8();
  return zarn::platform::nativePathFromUtf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

// The bytes of a regular, unlinked file of at most 1 MiB; nothing for a
// link, a special file, a missing or oversized one.
std::optional<QByteArray> boundedBytes(const QString& path) {
  auto source = nativePath(path);
  if (!source.ok()) return std::nullopt;
  zarn::platform::BoundedReadOptions options;
  options.followLinks = false;
  auto read = zarn::platform::readBoundedFile(source.value(), static_cast<uint64_t>(kPortableSettingsMaxBytes), options);
  if (!read.ok()) return std::nullopt;
  // The bytes are copied, because the buffer in `read` ends with this function.
  return QByteArray(read.value().data(), static_cast<qsizetype>(read.value().size()));
}

std::optional<QJsonObject> parsedObject(const QByteArray& bytes) {
  if (bytes.isEmpty()) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return document.object();
}

}  // namespace

qint64 portableSettingsModifiedMs(const QString& path) {
  const QFileInfo info(path);
  // exists() follows a link and reports false for a dangling one. The link test lets that case go
  // on to the time check, which still gives -1 when no valid time is found.
  if (!info.exists() && !info.isSymLink()) return -1;
  const QDateTime modified = info.lastModified();
  return modified.isValid() ? modified.toMSecsSinceEpoch() : -1;
}

std::optional<QJsonObject> readPortableSettingsFile(const QString& path) {
  const std::optional<QByteArray> bytes = boundedBytes(path);
  if (!bytes) return std::nullopt;
  return parsedObject(*bytes);
}

QVariantMap writePortableSettingsFile(const QString& path, const QJsonObject& document) {
  const QVariantMap failed{{QStringLiteral("ok"), false}};
  const QFileInfo info(path);
  // Refused before mkpath, so a link at the path causes no folder to be created.
  if (info.isSymLink()) return failed;
  if (!QDir().mkpath(info.absolutePath())) return failed;

  QJsonObject base;
  if (info.exists()) {
    // A file that cannot be read within the limits, or does not parse to an object, leaves the
    // base empty, and the new file then holds the given document alone.
    const std::optional<QByteArray> bytes = boundedBytes(path);
    if (bytes) base = parsedObject(*bytes).value_or(QJsonObject());
  }
  const QByteArray text = QJsonDocument(mergeJsonObjects(base, document)).toJson(QJsonDocument::Indented);
  // The limit is the one the reader applies, so a document saved here is not too large to load
  // again. Exactly 1048576 bytes still passes.
  if (text.isEmpty() || text.size() > kPortableSettingsMaxBytes) return failed;

  auto target = nativePath(path);
  if (!target.ok()) return failed;
  const auto written =
      zarn::platform::replaceFile(target.value(), std::string_view(text.constData(), static_cast<size_t>(text.size())));
  if (!written.ok()) return failed;
  // The time is taken after the replacement, so it belongs to the new file.
  return QVariantMap{{QStringLiteral("ok"), true}, {QStringLiteral("modified"), portableSettingsModifiedMs(path)}};
}

// The local static is created on the first call, which C++ makes thread-safe. QMutex is not
// recursive: a thread that already holds it and locks it again blocks for good.
QMutex& portableSettingsFileMutex() {
  static QMutex mutex;
  return mutex;
}

}  // namespace zarn::qtquick
