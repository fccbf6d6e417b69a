// Reading and replacing the files of a saved event: bounded reads, and
// atomic writes that reach the disk (file and folder) before they count.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include "zarn/platform/durable_file.h"

namespace zarn::recovery {

// Empty bytes, more than the snapshot bound, a folder that cannot be made
// or a failed write answer false with the reason in `message`; on success
// the message is cleared.
bool writeRecoveryFileAtomically(const QString& path, const QByteArray& bytes, QString* message = nullptr);

// writeRecoveryFileAtomically for bytes that are still being made: each
// piece goes into "<path>.tmp" as it comes; commit checks the whole against
// the same bounds, flushes, renames and reports the same steps. Dropped or
// discarded before commit, nothing but the temporary was touched, and it
// is removed.
class StreamedRecoveryFile {
 public:
  explicit StreamedRecoveryFile(const QString& path);
  // False once opening or a write failed; commit then fails too.
  bool ok() const { return replacement_.has_value(); }
  void append(const char* data, size_t size);
  // `bytes` are all the pieces appended, in order.
  bool commit(const QByteArray& bytes, QString* message = nullptr);
  void discard();

 private:
  QString path_;
  std::optional<zarn::platform::StreamedReplacement> replacement_;
  QString error_;
  qint64 appended_ = 0;
};

// Makes `target` a second name of the durable file at `source` (a hard
// link through "<target>.tmp", renamed over the target, the folder flushed
// after): a backup of a file already on the disk costs no second write.
// False, with the target as it was, when the folder cannot link; the
// caller then writes the bytes instead.
bool linkRecoveryFileAtomically(const QString& source, const QString& target);

// The file's bytes; empty when it is missing, unreadable, not a regular
// file or larger than the snapshot bound.
QByteArray readRecoveryFile(const QString& path);

// Removes the file when it exists and flushes its folder; true when it is
// gone.
bool removeRecoveryFile(const QString& path);

// Flushes a folder's entries after a rename or removal in it.
void syncFolder(const QString& folder);

// The steps by which the files above changed on disk, each reported once
// it has reached the disk: a replacement is a synced write of "<path>.tmp"
// (or a link of a durable file to that name) and its rename over the path
// (the folder flushed after it); a removal is followed by a folder flush. A test sets an observer to replay them as a
// power cut would leave them; it is called on the thread that made the
// step (a save's backup and primary may come from two), and must be set
// while no writer runs.
struct RecoveryFileStep {
  enum Kind { Write, Link, Rename, Remove };
  Kind kind = Write;
  QString path;
  QString target;  // Link (the new name) and Rename only
  QByteArray bytes;  // Write only
};
void setRecoveryFileObserver(std::function<void(const RecoveryFileStep&)> observer);

}  // namespace zarn::recovery
