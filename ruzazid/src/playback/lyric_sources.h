// Where a song's timed lyrics come from, for the lyric timeline job: a
// companion file beside the media (LRC, SRT or WebVTT) and the lyric
// records of an MP3's leading ID3v2 tag. Kept to what the job needs; the
// library's own companion lookup and embedded record reader replace it.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QString>

#include <atomic>
#include <memory>

#include "playback/ultrastar_preparation.h"

namespace zarn::qtquick {

struct LyricPreparation {
  LyricTimeline timeline;
  QString source;
  QString error;
};

// No companion: no timeline and no error.
LyricPreparation loadLyricCompanion(const QString& mediaPath, const std::shared_ptr<std::atomic_bool>& cancel);

struct EmbeddedLyricStreams {
  QJsonArray records;
  QString error;
};
// The USLT and SYLT records of the file's leading tag (at most 16 MiB).
EmbeddedLyricStreams listEmbeddedLyricStreams(const QString& mediaPath,
                                              const std::shared_ptr<std::atomic_bool>& cancel);

struct EmbeddedLyricChoice {
  bool present = false;
  QString kind;
  QString language;
  QString description;
};
EmbeddedLyricChoice loadEmbeddedLyricChoice(const QSettings& store, const QString& mediaPath);

// The timeline of the remembered record, or of the automatic choice.
LyricPreparation resolveEmbeddedLyricTimeline(const EmbeddedLyricStreams& streams, const EmbeddedLyricChoice& choice,
                                              const QString& mediaPath);

// The lyric mode of a path's media format: 0 companions only, 1 companions
// and embedded ID3 lyrics, 2 UltraStar text, 3 none.
int lyricModeForPath(const QString& path);

}  // namespace zarn::qtquick
