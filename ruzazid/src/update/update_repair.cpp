/*
 * Decides whether an unfinished update repair must hold back the show, and locks an event folder
 * for repair work. The record check errs towards blocking: only a record known to be absent lets
 * the show go on, while an unreadable or unfamiliar one yields a message. Texts go out through
 * pointers that may be null when the caller does not need them. The verification functions at the
 * end refuse every request.
 */
#include "update/update_repair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>

#include "zarn/platform/bounded_read.h"
#include "zarn/platform/path_status.h"

namespace zarn::qtquick {

namespace {

constexpr uint64_t kRepairRecordLimit = 16384;

void setText(QString* target, const QString& text) {
  if (target) *target = text;
}

}  // namespace

bool pendingUpdateRepairMessage(const QString& dataFolder, QString* message) {
  const QString path = QDir(dataFolder).filePath(QStringLiteral("update-data-repair.json"));
  const std::filesystem::path native = QFile::encodeName(path).toStdString();
  auto present = platform::entryExists(native);
  // A failed existence check does not return here; the read below then decides, so an error while
  // looking is not mistaken for a missing record.
  if (present.ok() && !*present) return false;
  auto bytes = platform::readBoundedFile(native, kRepairRecordLimit, {.followLinks = false});
  QJsonParseError parseError{};
  const QJsonDocument document =
      bytes ? QJsonDocument::fromJson(QByteArray::fromStdString(*bytes), &parseError) : QJsonDocument();
  if (!bytes || parseError.error != QJsonParseError::NoError || !document.isObject()) {
    setText(message, QStringLiteral("The update repair record cannot be read. Preserve the saved recovery data and "
                                    "review the repair before opening the show."));
    return true;
  }
  const QJsonValue state = document.object().value(QStringLiteral("state"));
  // The branches only pick the wording; the result is true whatever the state, so a state unknown
  // to this code still blocks the show.
  if (!state.isString() || state.toString().isEmpty()) {
    setText(message,
            QStringLiteral("The update repair record is invalid. Preserve it and the saved recovery data for repair."));
  } else if (state.toString() == QLatin1String("restoring")) {
    setText(message, QStringLiteral("An update repair was interrupted. Complete the repair before opening the show. "
                                    "Your previous and current recovery snapshots remain saved."));
  } else if (state.toString() == QLatin1String("data-restored")) {
    setText(message, QStringLiteral("The saved checkpoint has been restored. Application repair and confirmation must "
                                    "finish before opening the show."));
  } else {
    setText(message, QStringLiteral("An update repair needs review before opening the show. Your current recovery "
                                    "data has been preserved."));
  }
  return true;
}

std::optional<platform::ExclusiveLock> acquireEventRepairLock(const QString& root, QString* error) {
  const QFileInfo info(root);
  // An existing folder spelled with a trailing slash, ".." or a linked parent is refused too,
  // because its canonical path differs from the given text.
  if (root.isEmpty() || info.isSymLink() || !info.isDir() || info.canonicalFilePath() != root) {
    setText(error, QStringLiteral("Update repair root is invalid"));
    return std::nullopt;
  }
  auto lock = platform::ExclusiveLock::tryAcquire(
      QFile::encodeName(QDir(root).filePath(QStringLiteral("event-recovery.json.lock"))).toStdString());
  // Every failure to acquire the lock gets this one text, whatever the cause.
  if (!lock) {
    setText(error, QStringLiteral("Close the Zarn process that owns this event before repair"));
    return std::nullopt;
  }
  // Ownership of the lock moves to the caller.
  return std::move(lock).value();
}

// The update client that leaves interrupted updates behind is not built yet:
// nothing is ever pending, so nothing is ever verified.
bool verifyInterruptedUpdateData(const QString&, QString* error) {
  setText(error, QStringLiteral("No interrupted update is pending repair"));
  return false;
}

bool readUpdateTransaction(const QString&, QJsonObject* transaction, QString* error) {
  // Cleared even though the call refuses, so no values from an earlier read remain with the
  // caller.
  if (transaction) *transaction = {};
  setText(error, QStringLiteral("No interrupted update is pending repair"));
  return false;
}

bool verifyRetainedSourceLocations(const QString&, const QMap<QString, QString>&, QSettings&, QString* error) {
  setText(error, QStringLiteral("Retained source locations are required for repair"));
  return false;
}

}  // namespace zarn::qtquick
