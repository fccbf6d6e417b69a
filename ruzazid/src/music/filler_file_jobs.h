// The two background-music jobs that read the file system: the scan of a
// music folder and the check of one dropped or chosen file. They take
// copies, return a result map and run on a worker of the media work queue
// (Background lane); FIFOs are never opened and links never followed.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>

namespace zarn::qtquick {

// "*.mp3" and so on, one per background-music extension.
QStringList fillerAudioNameFilters();

// {"tracks": absolute paths} of the readable regular audio files under the
// folder, each folder walked in byte order of the names, hidden (dot) names
// left out, at most 10000, or
// {"error": "Music folder is unavailable"}. `cancel` is polled before each
// entry; a raised flag ends the walk with {"cancelled": true}, as the work
// queue reports a cancelled job, and no partial list.
QVariantMap scanFillerFolder(const QString& folder, const std::atomic_bool& cancel);

// {"path": absolute path} for a readable regular file (or file URL) with a
// background-music extension in any case, else {"error": ...}.
QVariantMap checkFillerTrackFile(const QString& text);

}  // namespace zarn::qtquick
