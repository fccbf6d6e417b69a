/*
 * Loads a saved event from disk and turns its player fields into values that a restore can apply.
 * readSavedEvent tries the main file and turns to the backup only when that does not load; both go
 * through readRecoveryDocumentFile, which accepts validated documents only.
 * readRestoredPlayerState has no failure result: it replaces missing or out-of-range fields by
 * live values, defaults or the nearest limit.
 */
#include "recovery/saved_event.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

#include "recovery/event_recovery_document.h"
#include "recovery/recovery_files.h"

namespace zarn::recovery {
namespace {

// Seven days: 7 × 86,400,000 milliseconds.
constexpr double kMaxResumeMilliseconds = 604800000.0;
constexpr int kMaxFillerTracks = 10000;

// Trimming and lower-casing come first, so " Between Singers " becomes "between". Unlisted text,
// the empty string included, becomes "off".
QString normalizeFillerMode(const QString& value) {
  const QString mode = value.trimmed().toLower();
  if (mode == QLatin1String("between singers")) return QStringLiteral("between");
  for (const char* known : {"off", "manual", "between", "continuous", "after"})
    if (mode == QLatin1String(known)) return mode;
  return QStringLiteral("off");
}

}  // namespace

bool readRecoveryDocumentFile(const QString& path, QJsonObject& document) {
  const QByteArray bytes = readRecoveryFile(path);
  if (bytes.isEmpty()) return false;
  const QJsonDocument parsed = QJsonDocument::fromJson(bytes);
  if (!parsed.isObject() || !validateEventSnapshot(parsed.object())) return false;
  // Assigned only after validation, so a failed read leaves the caller's object as it was and
  // readSavedEvent can reuse it for the backup.
  document = parsed.object();
  return true;
}

SavedEventRead readSavedEvent(const EventRecoveryPaths& paths) {
  SavedEventRead read;
  read.filesExist = QFileInfo::exists(paths.mainFile) || QFileInfo::exists(paths.backupFile);
  if (readRecoveryDocumentFile(paths.mainFile, read.document)) {
    read.loaded = true;
  } else if (readRecoveryDocumentFile(paths.backupFile, read.document)) {
    read.loaded = true;
    read.fromBackup = true;
  }
  return read;
}

RestoredPlayerState readRestoredPlayerState(const QJsonObject& document, int selectedIndex,
                                            const QString& liveFillerMode, const QString& liveDeckMode,
                                            double liveFillerVolume, const QStringList& liveFillerTracks) {
  RestoredPlayerState state;
  // An index of 0 or more from the caller overrides the saved one; -1 is the result when neither
  // gives a number.
  state.selectedSingerIndex =
      selectedIndex >= 0 ? selectedIndex : document.value(QStringLiteral("selectedSingerIndex")).toInt(-1);
  double position = document.value(QStringLiteral("playbackPositionMilliseconds")).toDouble(0);
  // Must come before the clamp, which would let NaN through because its comparisons with NaN are
  // false.
  if (!std::isfinite(position)) position = 0;
  state.playbackPositionMilliseconds = std::clamp(position, 0.0, kMaxResumeMilliseconds);
  state.currentPerformanceCompleted = document.value(QStringLiteral("currentPerformanceCompleted")).toBool(false);
  // The live mode is normalized as well when it stands in for a missing or non-string value.
  state.fillerMode = normalizeFillerMode(document.value(QStringLiteral("fillerMode")).toString(liveFillerMode));
  state.fillerDeckMode =
      document.value(QStringLiteral("fillerDeckMode")).toString(liveDeckMode).toLower() == QLatin1String("single")
          ? QStringLiteral("single")
          : QStringLiteral("dual");
  const double volume = document.value(QStringLiteral("fillerVolume")).toDouble(liveFillerVolume);
  state.fillerVolume = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.45;
  state.fillerTracks = liveFillerTracks;
  // A key that is present replaces the live list even when its array is empty or it is no array at
  // all; only a missing key keeps the live tracks.
  if (document.contains(QStringLiteral("fillerTracks"))) {
    state.fillerTracks.clear();
    for (const QJsonValue& track : document.value(QStringLiteral("fillerTracks")).toArray()) {
      if (state.fillerTracks.size() >= kMaxFillerTracks) break;
      if (track.isString() && !track.toString().isEmpty()) state.fillerTracks.append(track.toString());
    }
  }
  const int index = document.value(QStringLiteral("fillerCurrentIndex")).toInt(-1);
  // With 4 tracks, a saved index of 9 becomes 3; a negative index or an empty list gives -1.
  state.fillerCurrentIndex =
      !state.fillerTracks.isEmpty() && index >= 0 ? std::min(index, static_cast<int>(state.fillerTracks.size()) - 1) : -1;
  state.resumeCurrent =
      !document.value(QStringLiteral("current")).toObject().isEmpty() && state.playbackPositionMilliseconds > 0;
  return state;
}

}  // namespace zarn::recovery
