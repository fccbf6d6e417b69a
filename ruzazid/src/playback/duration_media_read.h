// The bytes a queued song's duration is measured from, read on a lane
// thread: a karaoke ZIP's staged audio, an UltraStar song's audio file, or
// the file itself, within 256 MiB.
#pragma once

#include <QString>
#include <QVariantMap>

#include "playback/bounded_media_read.h"

namespace zarn::qtquick {

// readBoundedMediaFile's result for the audio, with "audioPath" (the file
// read, whose name tells the player the format) added; an empty map when a
// ZIP cannot be staged or an UltraStar song names no usable audio.
QVariantMap readMediaForDuration(const QString& path, const MediaCancelFlag& cancel);

}  // namespace zarn::qtquick
