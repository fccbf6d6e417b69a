// The lyric records inside an MP3's leading ID3v2 tag (USLT and SYLT
// frames, told apart by language and description): read within fixed
// limits through the tag library, one chosen (the operator's remembered
// choice, or the only record of the preferred kind) and turned into a
// timeline through the core.
//
// Callers load the choice and inspect the file in either order, then
// prepare the timeline from both. The inspection and the preparation share
// nothing and run on worker threads; the choice is read with a settings
// object of the calling thread.
#pragma once

#include <QJsonArray>
#include <QString>

#include "library/lyric_preparation.h"

namespace zarn::qtquick {

inline constexpr int kEmbeddedLyricRecordLimit = 64;
inline constexpr int kEmbeddedLyricCueLimit = 4096;
inline constexpr qint64 kEmbeddedLyricTagLimit = 16777236;  // 16 MiB body, header and footer
inline constexpr int kEmbeddedLyricChoiceByteLimit = 8192;

struct EmbeddedLyricInspection {
  QJsonArray records;  // the tag library's lyric records, in its order
  QString error;       // empty when read, and when the file has no tag
};

struct EmbeddedLyricChoice {
  bool present = false;  // a non-empty value is stored for the file
  QString kind;
  QString language;
  QString description;
};

// A cancelled call answers no records and no error.
EmbeddedLyricInspection inspectEmbeddedLyrics(const QString& mediaPath, const MediaCheckCancelFlag& cancelFlag,
                                              const MediaCheckCancelled& cancelled);

// The remembered choice under embeddedLyricChoiceKey(mediaPath) in the
// application's settings store.
EmbeddedLyricChoice loadEmbeddedLyricChoice(const QString& mediaPath);

// The timeline of the chosen record, nothing when the file has no usable
// candidate and no choice, or the reason it cannot be used. `path` stays
// empty.
ZarnLyricPreparation prepareEmbeddedLyricTimeline(const EmbeddedLyricInspection& inspection,
                                                  const EmbeddedLyricChoice& choice);

}  // namespace zarn::qtquick
