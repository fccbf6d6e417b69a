/*
 * Chooses by suffix which audio file stands for a queued song, then reads that file within the
 * playback byte limit and returns the result with the chosen path added.
 */
#include "playback/duration_media_read.h"

#include <QFileInfo>
#include <QJsonObject>

#include "playback/ruzazid_zip_staging.h"
#include "playback/ultrastar_preparation.h"

namespace zarn::qtquick {

QVariantMap readMediaForDuration(const QString& path, const MediaCancelFlag& cancel) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  QString audioPath = path;
  // The staging folder lives as long as this preparation: the read below
  // is done before it goes.
  ZarnZipPreparation archive;
  if (suffix == QLatin1String("zip")) {
    archive = zarnPrepareRuzazidZip(path, cancel, QJsonObject());
    if (!archive.error.isEmpty() || archive.audioPath.isEmpty()) return {};
    audioPath = archive.audioPath;
  } else if (suffix == QLatin1String("txt")) {
    const ZarnUltraStarPreparation song = zarnPrepareUltraStar(path, cancel);
    if (!song.error.isEmpty() || song.audioPath.isEmpty()) return {};
    audioPath = song.audioPath;
  }
  QVariantMap result = readBoundedMediaFile(audioPath, kPlaybackMediaByteLimit, cancel);
  // The path is added whatever the read returned, so a map that is not empty does not by itself
  // prove that bytes were read.
  result.insert(QStringLiteral("audioPath"), audioPath);
  return result;
}

}  // namespace zarn::qtquick
