// The lyric timeline job: finds a song's lyric source, parses it and turns
// the timeline into plain cue maps, so only maps reach the GUI thread.
#pragma once

#include <QJsonArray>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <memory>

#include "library/embedded_lyric_records.h"
#include "playback/ultrastar_preparation.h"

namespace zarn::qtquick {

// A song's prepared lyric source: the timeline, the file it came from, or
// why there is none.
struct LyricPreparation {
  LyricTimeline timeline;
  QString source;
  QString error;
};

// The lyric mode of a path's media format: 0 companions only, 1 companions
// and embedded ID3 lyrics, 2 UltraStar text, 3 none.
int lyricModeForPath(const QString& path);

// {"cues", "profile", "error"}; each word's display span is snapped
// outwards to grapheme cluster boundaries of its line.
QVariantMap lyricTimelineCueMaps(const LyricPreparation& preparation);

struct EmbeddedLyricChoiceList {
  QVariantList choices;  // "Automatic" first
  int chosen = 0;
};
// The selectable streams of a tag's lyric records, and the index of the
// remembered one (0 when none matches).
EmbeddedLyricChoiceList embeddedLyricChoiceRecords(const QJsonArray& records, const EmbeddedLyricChoice& remembered);

// The whole job: {"cues", "profile", "error", "embeddedChoices", "embeddedChoice"}.
QVariantMap runLyricTimelineJob(const QString& path, const std::shared_ptr<std::atomic_bool>& cancel,
                                const EmbeddedLyricChoice& remembered);

}  // namespace zarn::qtquick
