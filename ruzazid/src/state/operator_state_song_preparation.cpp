// Karaoke archives and UltraStar songs made playable from memory: staged
// or resolved on the Playback lane, their audio read within 256 MiB and
// decode-tested, then installed as the player's in-memory source. Every
// completion checks its own cancel flag and the loaded path first.
#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "playback/bounded_media_read.h"
#include "playback/ruzazid_zip_staging.h"
#include "playback/ultrastar_preparation.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/core.h"
#include "zarn/rotation.h"
#include "zarn/lyric_timeline.h"

namespace zarn::qtquick {

namespace {

// The size tests in readPreparedAudio use "greater than", so audio of exactly this size passes and
// one byte more is refused.
constexpr qint64 kPreparedAudioLimit = 268435456;
// The cancel flag is polled once per chunk, so a cancelled read stops after at most one more chunk
// of this size.
constexpr qint64 kReadChunk = 65536;

// The staged or resolved audio read whole; an error text on failure.
QVariantMap readPreparedAudio(const QString& path, const MediaCancelFlag& cancel, bool emptyIsError,
                              const QString& boundError, const QString& readError, const QString& cancelText) {
  // The result holds either "bytes" or "error", never both. The callers test for the "error" key,
  // so a new way out of this function has to set one of the two.
  QFile file(path);
  // The size is tested before reserve below, so an oversized file costs no allocation. An empty
  // file passes when emptyIsError is false: the loop never runs, empty bytes come back, and the
  // decode test that follows has to judge them.
  if (!file.open(QIODevice::ReadOnly) || file.size() > kPreparedAudioLimit || (emptyIsError && file.size() <= 0)) {
    return {{QStringLiteral("error"), boundError}};
  }
  QByteArray bytes;
  bytes.reserve(file.size());
  while (!file.atEnd()) {
    if (cancel->load()) return {{QStringLiteral("error"), cancelText}};
    const QByteArray chunk = file.read(kReadChunk);
    // The limit is tested again here because the file can grow after it was opened. An empty chunk
    // before the end counts as a failed read; without that test the loop would spin without
    // progress.
    if (chunk.isEmpty() || file.error() != QFileDevice::NoError || bytes.size() + chunk.size() > kPreparedAudioLimit) {
      return {{QStringLiteral("error"), readError}};
    }
    bytes.append(chunk);
  }
  return {{QStringLiteral("bytes"), bytes}};
}

}  // namespace

// Gives an empty object when the core has no identity for the current song, which
// prepareArchivePlayback takes as the sign to use the restored members instead. A member the
// identity lacks is left out rather than written as an empty entry.
QJsonObject ZarnQtQuickOperatorState::currentSongZipMembersJson() const {
  QJsonObject members;
  // The identity is owned here and must reach the free at the end. The loop only continues and
  // never returns, so each path past the null test gets there.
  zarn_zip_identity* identity = zarn_core_current_zip_identity(core());
  if (identity == nullptr) return members;
  for (const auto& [index, key] : {std::pair{0, QStringLiteral("audio")}, std::pair{1, QStringLiteral("graphics")}}) {
    zarn_zip_member member{};
    if (zarn_zip_identity_member(identity, index, &member) != 1) continue;
    // The name is copied into a QString before the identity is freed. The checksum goes in as a
    // double because JSON numbers are doubles: each 32-bit value fits exactly, while a signed int
    // would overflow above 2147483647.
    members.insert(key, QJsonObject{{QStringLiteral("name"), QString::fromUtf8(member.name)},
                                    {QStringLiteral("crc32"), static_cast<double>(member.crc32)},
                                    {QStringLiteral("bytes"), static_cast<double>(member.bytes)}});
  }
  zarn_zip_identity_free(identity);
  return members;
}

void ZarnQtQuickOperatorState::prepareArchivePlayback(const QString& path) {
  // The old bytes and the held staging go before the signal is emitted, so whoever reads the
  // source in answer to it no longer finds the previous song.
  preloadedMediaPath_.clear();
  preloadedMediaBytes_.clear();
  holdZipPreparation(nullptr, QString());
  emit currentMediaSourceChanged();
  const MediaCancelFlag flag = beginMediaPreparation(path);
  // Shared by both lambdas: the worker fills it, the completion reads it afterwards and hands it
  // on, so the staging result outlives the job that made it.
  auto preparation = std::make_shared<ZarnZipPreparation>();
  QJsonObject saved = currentSongZipMembersJson();
  // Members from the core win. The restored ones serve only for the very path they were restored
  // with, so another archive is never compared with them.
  if (saved.isEmpty() && path == restoredArchivePath_) saved = restoredArchiveMembers_;
  runMediaCheck(
      [path, flag, preparation, saved]() -> QVariantMap {
        *preparation = zarnPrepareRuzazidZip(path, flag, saved);
        if (!preparation->error.isEmpty()) return {{QStringLiteral("error"), preparation->error}};
        const QVariantMap read = readPreparedAudio(
            preparation->audioPath, flag, false, QStringLiteral("ZIP audio exceeds the existing 256 MiB preload bound"),
            QStringLiteral("Unable to read bounded ZIP audio"), QStringLiteral("ZIP playback preparation cancelled"));
        if (read.contains(QStringLiteral("error"))) return read;
        const QVariantMap qualified = qualifyPreparedAudio(read.value(QStringLiteral("bytes")).toByteArray(), flag);
        // A cancelled test is passed on without an error text, so the completion can drop it
        // silently instead of reporting a failure.
        if (qualified.value(QStringLiteral("cancelled")).toBool() || qualified.value(QStringLiteral("ok")).toBool()) {
          return qualified;
        }
        return {{QStringLiteral("error"), qualified.value(QStringLiteral("reason"))}};
      },
      [this, path, flag, preparation](const QVariantMap& result) {
        // A stale result must leave before endMediaPreparation, or it would end the preparation of
        // the song loaded since.
        if (shuttingDown_.load() || flag->load() || !mediaPreparationCurrent(flag, path) || currentPath_ != path) return;
        endMediaPreparation();
        if (result.contains(QStringLiteral("error"))) {
          failMediaPreparation(result.value(QStringLiteral("error")).toString());
          return;
        }
        if (!result.value(QStringLiteral("ok")).toBool()) return;
        // The graphics path is handed over before prepareCdgRenderer runs below, and the held
        // pointer keeps the preparation alive after this lambda is gone.
        holdZipPreparation(preparation, preparation->graphicsPath);
        // The staged graphics are the CD+G file now; the source announces itself.
        setPreparedMediaSource(path, result.value(QStringLiteral("bytes")).toByteArray());
        prepareCdgRenderer();
        emit changed();
      },
      ZarnMediaWorkQueue::Lane::Playback, flag);
}

void ZarnQtQuickOperatorState::prepareUltraStarPlayback(const QString& path) {
  preloadedMediaPath_.clear();
  preloadedMediaBytes_.clear();
  emit currentMediaSourceChanged();
  const MediaCancelFlag flag = beginMediaPreparation(path);
  runMediaCheck(
      [path, flag]() -> QVariantMap {
        const ZarnUltraStarPreparation song = zarnPrepareUltraStar(path, flag);
        if (!song.error.isEmpty()) return {{QStringLiteral("error"), song.error}};
        const QString cancelled = QStringLiteral("UltraStar preparation cancelled");
        // A song without a timeline and without an error text is reported as cancelled, since the
        // start and end read below need the timeline.
        if (flag->load() || !song.timeline) return {{QStringLiteral("error"), cancelled}};
        const QString bounded = QStringLiteral("Unable to read bounded UltraStar audio");
        const QVariantMap read = readPreparedAudio(song.audioPath, flag, true, bounded, bounded, cancelled);
        if (read.contains(QStringLiteral("error"))) return read;
        QVariantMap qualified = qualifyPreparedAudio(read.value(QStringLiteral("bytes")).toByteArray(), flag);
        if (qualified.value(QStringLiteral("cancelled")).toBool()) return qualified;
        if (!qualified.value(QStringLiteral("ok")).toBool()) {
          return {{QStringLiteral("error"), qualified.value(QStringLiteral("reason"))}};
        }
        int64_t end = 0;
        // The timeline lives only inside this job, so its range travels to the completion as plain
        // numbers in the result map. An end of -1 means that the timeline gave none.
        qualified.insert(QStringLiteral("startMs"), static_cast<double>(zarn_lyric_timeline_start_ms(song.timeline.get())));
        qualified.insert(QStringLiteral("endMs"),
                         zarn_lyric_timeline_end_ms(song.timeline.get(), &end) == 1 ? static_cast<double>(end) : -1.0);
        return qualified;
      },
      [this, path, flag](const QVariantMap& result) {
        if (shuttingDown_.load() || flag->load() || !mediaPreparationCurrent(flag, path) || currentPath_ != path) return;
        endMediaPreparation();
        if (result.contains(QStringLiteral("error"))) {
          failMediaPreparation(result.value(QStringLiteral("error")).toString());
          return;
        }
        if (!result.value(QStringLiteral("ok")).toBool()) return;
        ultraStarStartMs_ = result.value(QStringLiteral("startMs"), 0.0).toDouble();
        ultraStarEndMs_ = result.value(QStringLiteral("endMs"), -1.0).toDouble();
        double position = playbackPositionMilliseconds_;
        // std::clamp needs its lower bound not above the upper one. With a range of 12000 to
        // 200000, position 0 becomes 12000 and 250000 becomes 200000. Without an end, 12000 is
        // above -1, so the other branch applies only the start.
        if (ultraStarStartMs_ <= ultraStarEndMs_) {
          position = std::clamp(position, ultraStarStartMs_, ultraStarEndMs_);
        } else {
          position = std::max(position, ultraStarStartMs_);
        }
        // Stored before the source is announced, so listeners already see the corrected position.
        // The restore request follows the announcement and so reaches the new source, not the old
        // one.
        playbackPositionMilliseconds_ = position;
        // Announces the new source; the old buffer is deleted later.
        setPreparedMediaSource(path, result.value(QStringLiteral("bytes")).toByteArray());
        emit restorePlaybackPositionRequested(position);
      },
      ZarnMediaWorkQueue::Lane::Playback, flag);
}

}  // namespace zarn::qtquick
