// Media files dropped on a singer: the job that brings them into the
// library (reusing songs already there) before they are queued. Runs on the
// work queue; reaches the core through its locked entries only.
#pragma once

#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>

struct zarn_core;

namespace zarn::qtquick {

// The core's song media extensions, lower case, without a dot.
QSet<QString> importableSongExtensions();

// Each path (a local path or a file address) in order: what is not a
// readable regular file (links included) is skipped; a file with an
// importable suffix, or a ".txt" UltraStar song that prepares, is taken
// under its absolute path, with the provider code of its tags. A file
// already in the library keeps its song. Stops early when
// `shuttingDown` is set. Answers {"added": files newly imported, "songIds":
// the song of every file taken, in path order}.
QVariantMap importSingerMediaJob(zarn_core* core, const QVariantList& paths, const QSet<QString>& extensions,
                                 const std::atomic_bool& shuttingDown);

}  // namespace zarn::qtquick
