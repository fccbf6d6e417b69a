/*
 * Prepares an UltraStar song by loading its text and audio path, then parsing the text into a
 * lyric timeline; a separate test decides whether a file is accepted as media. Exceptions from the
 * core functions do not leave either function: they become an error text or a refusal.
 */
#include "playback/ultrastar_preparation.h"

#include <QFileInfo>

#include <filesystem>
#include <stdexcept>

#include "media_import/media_kind.h"
#include "ultrastar/prepared_ultrastar_song.h"
#include "zarn/lyric_timeline.h"

namespace zarn::qtquick {

ZarnUltraStarPreparation zarnPrepareUltraStar(const QString& path, const std::shared_ptr<std::atomic_bool>& cancel) {
  auto cancelled = [&cancel] { return cancel && cancel->load(); };
  ZarnUltraStarPreparation preparation;
  // A cancelled preparation has neither a timeline nor an error, which sets it apart from a failed
  // one; the checks below keep to this.
  if (cancelled()) return preparation;
  try {
    const QByteArray utf8 = path.toUtf8();
    // A u8string is taken as UTF-8 on every platform, where a plain char string would use the
    // native narrow encoding.
    const std::filesystem::path widePath(std::u8string(utf8.begin(), utf8.end()));
    const core::PreparedUltraStarSong song = core::prepareUltraStarSong(widePath, cancelled);
    LyricTimeline timeline = adoptLyricTimeline(
        zarn_lyric_timeline_parse(ZARN_LYRIC_PROFILE_ULTRASTAR, song.text.data(), song.text.size()));
    if (cancelled()) return {};
    if (timeline && zarn_lyric_timeline_ok(timeline.get()) == 1) {
      preparation.timeline = std::move(timeline);
      preparation.songPath = QFileInfo(path).canonicalFilePath();
      const std::u8string audio = song.audioPath.u8string();
      preparation.audioPath = QString::fromUtf8(reinterpret_cast<const char*>(audio.data()),
                                                static_cast<qsizetype>(audio.size()));
    } else {
      preparation.error = QString::fromUtf8(zarn_lyric_timeline_error(timeline.get()));
    }
  } catch (const std::exception& error) {
    // Cancelling may itself surface as an exception, which is not reported as an error.
    if (!cancelled()) preparation.error = QString::fromUtf8(error.what());
  }
  return preparation;
}

bool isAcceptedMediaFile(const QString& path) {
  try {
    const QByteArray utf8 = path.toUtf8();
    const std::filesystem::path widePath(std::u8string(utf8.begin(), utf8.end()));
    const auto kind = core::mediaKindOfFile(widePath);
    if (!kind) return false;
    if (kind->preparation != 0) return core::isUsableSongFile(widePath);
    std::error_code error;
    // symlink_status does not follow links, so a link is refused even when its target is a regular
    // file. A failed lookup also gives false.
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(widePath, error));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace zarn::qtquick
