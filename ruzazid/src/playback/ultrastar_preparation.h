// An UltraStar song text read through the core (its audio reference must
// stay inside the song's folder) and parsed into a lyric timeline.
#pragma once

#include <QString>

#include <atomic>
#include <memory>

#include "library/lyric_preparation.h"

namespace zarn::qtquick {

using LyricTimeline = std::shared_ptr<const zarn_lyric_timeline>;

struct ZarnUltraStarPreparation {
  LyricTimeline timeline;
  QString songPath;
  QString error;
  QString audioPath;
};

// A set flag gives an empty preparation with no error.
ZarnUltraStarPreparation zarnPrepareUltraStar(const QString& path, const std::shared_ptr<std::atomic_bool>& cancel);

// Whether the core accepts the path as a song file: plain media, a karaoke
// ZIP that passes inspection or an UltraStar text that prepares.
bool isAcceptedMediaFile(const QString& path);

}  // namespace zarn::qtquick
