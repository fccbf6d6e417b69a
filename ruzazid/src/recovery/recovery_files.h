// Reading and replacing the files of a saved event: bounded reads, and
// atomic writes that reach the disk (file and folder) before they count.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace zarn::recovery {

// Empty bytes, more than the snapshot bound, a folder that cannot be made
// or a failed write answer false with the reason in `message`; on success
// the message is cleared.
bool writeRecoveryFileAtomically(const QString& path, const QByteArray& bytes, QString* message = nullptr);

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
// and its rename over the path (the folder flushed after it); a removal is
// followed by a folder flush. A test sets an observer to replay them as a
// power cut would leave them; it is called on the writing thread and must
// be set while no writer runs.
struct RecoveryFileStep {
  enum Kind { Write, Rename, Remove };
  Kind kind = Write;
  QString path;
  QString target;  // Rename only
  QByteArray bytes;  // Write only
};
void setRecoveryFileObserver(std::function<void(const RecoveryFileStep&)> observer);

}  // namespace zarn::recovery
