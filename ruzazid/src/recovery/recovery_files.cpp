/*
 * Replaces, links, reads and removes recovery files; new content reaches a path by a rename from a
 * neighbouring temporary name. A whole-buffer write is a streamed write with a single piece, so
 * both pass through the same commit. The streamed object opens in its constructor, takes pieces,
 * and ends with commit or discard; an error met on the way is kept until commit reports it.
 * Completed steps go to one process-wide observer, which the setter replaces without a lock.
 */
#include "recovery/recovery_files.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>
#include <cstdio>
#include <string_view>

#include "recovery/event_recovery_document.h"
#include "zarn/platform/bounded_read.h"
#include "zarn/platform/durable_file.h"
#include "zarn/platform/native_path.h"

namespace zarn::recovery {
namespace {

zarn::platform::Result<std::filesystem::path> nativePath(const QString& path) {
  const QByteArray utf8 = path.toUtf8();
  return zarn::platform::nativePathFromUtf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

// A function-local static is built on first use, so an observer can be set whatever the order in
// which other globals are initialised.
std::function<void(const RecoveryFileStep&)>& fileObserver() {
  static std::function<void(const RecoveryFileStep&)> observer;
  return observer;
}

void report(RecoveryFileStep::Kind kind, const QString& path, const QString& target = {},
            const QByteArray& bytes = {}) {
  if (fileObserver()) fileObserver()(RecoveryFileStep{kind, path, target, bytes});
}

void setMessage(QString* message, const QString& text) {
  if (message != nullptr) *message = text;
}

}  // namespace

void setRecoveryFileObserver(std::function<void(const RecoveryFileStep&)> observer) {
  fileObserver() = std::move(observer);
}

bool writeRecoveryFileAtomically(const QString& path, const QByteArray& bytes, QString* message) {
  if (bytes.isEmpty()) {
    setMessage(message, QStringLiteral("snapshot is empty"));
    return false;
  }
  if (bytes.size() > kMaxEventSnapshotBytes) {
    setMessage(message, QStringLiteral("snapshot is too large"));
    return false;
  }
  // One piece is a streamed file given every byte at once.
  StreamedRecoveryFile file(path);
  file.append(bytes.constData(), static_cast<size_t>(bytes.size()));
  return file.commit(bytes, message);
}

// A constructor has no result, so a failure is kept in error_ and replacement_ stays empty; ok()
// then answers false and commit gives the stored reason.
StreamedRecoveryFile::StreamedRecoveryFile(const QString& path) : path_(path) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!folder.isEmpty() && !QDir().mkpath(folder)) {
    error_ = QStringLiteral("could not create recovery folder");
    return;
  }
  auto target = nativePath(path);
  if (!target.ok()) {
    error_ = QString::fromStdString(target.error().message());
    return;
  }
  auto begun = zarn::platform::StreamedReplacement::begin(target.value());
  if (!begun.ok()) {
    error_ = QString::fromStdString(begun.error().message());
    return;
  }
  replacement_.emplace(std::move(begun).value());
}

void StreamedRecoveryFile::append(const char* data, size_t size) {
  if (!replacement_) return;
  // Counted before the write, so the check below sees the total including this piece, and a piece
  // that crosses the bound is not written.
  appended_ += static_cast<qint64>(size);
  // Past the bound the file could never count: stop writing at once.
  if (appended_ > kMaxEventSnapshotBytes) {
    error_ = QStringLiteral("snapshot is too large");
    discard();
    return;
  }
  const auto written = replacement_->append(std::string_view(data, size));
  if (!written.ok()) {
    error_ = QString::fromStdString(written.error().message());
    // Without the replacement later pieces are ignored, and commit answers with this first error.
    replacement_.reset();
  }
}

bool StreamedRecoveryFile::commit(const QByteArray& bytes, QString* message) {
  if (!replacement_) {
    setMessage(message, error_.isEmpty() ? QStringLiteral("recovery file was not written") : error_);
    return false;
  }
  // Only the sizes are compared: 10 bytes appended and 9 given here fail, while the caller must
  // see to it that the contents agree.
  if (bytes.isEmpty() || bytes.size() != appended_) {
    discard();
    setMessage(message, bytes.isEmpty() ? QStringLiteral("snapshot is empty")
                                        : QStringLiteral("snapshot differs from the bytes written"));
    return false;
  }
  const auto committed = replacement_->commit();
  // Dropped whether or not the commit succeeded, so the object cannot commit twice.
  replacement_.reset();
  if (!committed.ok()) {
    setMessage(message, QString::fromStdString(committed.error().message()));
    return false;
  }
  const QString temporary = path_ + QStringLiteral(".tmp");
  // Both steps are reported after the fact; a failed commit reports neither.
  report(RecoveryFileStep::Write, temporary, {}, bytes);
  report(RecoveryFileStep::Rename, temporary, path_);
  if (message != nullptr) message->clear();
  return true;
}

void StreamedRecoveryFile::discard() { replacement_.reset(); }

bool linkRecoveryFileAtomically(const QString& source, const QString& target) {
  auto from = nativePath(source);
  auto to = nativePath(target);
  if (!from.ok() || !to.ok()) return false;
  std::filesystem::path temporary = to.value();
  temporary += ".tmp";
  // Only a regular file of ours can be at the temporary name; anything
  // else is left for the write, which refuses it.
  const QFileInfo existing(target + QStringLiteral(".tmp"));
  if (existing.exists() || existing.isSymLink()) {
    if (!existing.isFile() || existing.isSymLink() || ::unlink(temporary.c_str()) != 0) return false;
  }
  // link() does not replace an existing name, which is why a leftover temporary was removed above.
  if (::link(from.value().c_str(), temporary.c_str()) != 0) return false;
  report(RecoveryFileStep::Link, source, target + QStringLiteral(".tmp"));
  if (std::rename(temporary.c_str(), to.value().c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  const bool synced = zarn::platform::syncPath(to.value().parent_path()).ok();
  report(RecoveryFileStep::Rename, target + QStringLiteral(".tmp"), target);
  return synced;
}

// A file of no bytes also gives an empty result, so callers cannot tell it from a failure.
QByteArray readRecoveryFile(const QString& path) {
  auto source = nativePath(path);
  if (!source.ok()) return {};
  auto read = zarn::platform::readBoundedFile(source.value(), static_cast<uint64_t>(kMaxEventSnapshotBytes));
  if (!read.ok()) return {};
  return QByteArray(read.value().data(), static_cast<qsizetype>(read.value().size()));
}

void syncFolder(const QString& folder) {
  auto native = nativePath(folder);
  if (native.ok()) (void)zarn::platform::syncPath(native.value());
}

bool removeRecoveryFile(const QString& path) {
  const QFileInfo info(path);
  // exists() follows links, so a dangling link needs the second test to be removed and not taken
  // for gone.
  if (!info.exists() && !info.isSymLink()) return true;
  const QByteArray native = QFile::encodeName(path);
  // ENOENT means the file vanished after the check above, which still counts as gone.
  if (std::remove(native.constData()) != 0 && errno != ENOENT) return false;
  syncFolder(info.absolutePath());
  report(RecoveryFileStep::Remove, path);
  return true;
}

}  // namespace zarn::recovery
