// Reading and replacing the files of a saved event: bounded reads, and
// atomic writes that reach the disk (file and folder) before they count.
#pragma once

#include <QByteArray>
#include <QString>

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

}  // namespace zarn::recovery
