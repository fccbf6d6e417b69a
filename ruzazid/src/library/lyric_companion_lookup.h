// Finds the lyric companion of a media file (same folder, same companion
// key of the base name, extension lrc, srt or vtt in that precedence),
// reads it within 256 KiB and parses it into a timeline through the core.
// Blocking and stateless: any worker thread may call it.
#pragma once

#include <QString>

#include "library/lyric_preparation.h"

namespace zarn::qtquick {

inline constexpr int kLyricCompanionEntryLimit = 10000;
inline constexpr qint64 kLyricCompanionByteLimit = 262144;

// A cancelled call answers the empty result, never an error.
ZarnLyricPreparation findLyricCompanion(const QString& mediaPath, const MediaCheckCancelFlag& cancelFlag,
                                        const MediaCheckCancelled& cancelled);

}  // namespace zarn::qtquick
