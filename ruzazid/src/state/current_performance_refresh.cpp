// Mirrors the core's current performance and playback state at the start of
// every refresh, and starts reloading the media when they changed.
#include "state/string_from_core_text.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"
#include "zarn/snapshot.h"

namespace zarn::qtquick {

// Reads from the snapshot when there is one and from the live core otherwise, then reloads only on
// a difference. A refresh that finds the same performance leaves its media and lyric offset alone.
void ZarnQtQuickOperatorState::refreshCurrentPerformance(bool readied, const zarn_event_snapshot* snapshot) {
  zarn_core* context = core();
  QString path;
  QString cdgPath;
  if (snapshot != nullptr) {
    zarn_performance_view view{};
    // Zero means there is no current performance; the view is emptied so that no half-filled field
    // is mirrored.
    if (zarn_event_snapshot_current(snapshot, &view) == 0) view = {};
    loadedSongId_ = view.songId;
    loadedSingerId_ = view.singerId;
    currentSinger_ = stringFromCoreText(view.singerName);
    currentTitle_ = stringFromCoreText(view.title);
    currentArtist_ = stringFromCoreText(view.artist);
    path = stringFromCoreText(view.path);
    cdgPath = stringFromCoreText(view.cdgPath);
  } else {
    loadedSongId_ = zarn_core_current_song_id(context);
    loadedSingerId_ = zarn_core_current_singer_id(context);
    currentSinger_ = stringFromCoreText(zarn_core_current_singer_name(context));
    currentTitle_ = stringFromCoreText(zarn_core_current_title(context));
    currentArtist_ = stringFromCoreText(zarn_core_current_artist(context));
    path = stringFromCoreText(zarn_core_current_path(context));
    cdgPath = stringFromCoreText(zarn_core_current_cdg_path(context));
  }
  // The pending flag forces a reload even though both paths are the same, for instance when the
  // same song has to be loaded again.
  if (path != currentPath_ || cdgPath != loadedCdgPath_ || currentMediaReloadPending_) {
    currentPerformanceReadied_ = readied;
    lyricsSyncMilliseconds_ = 0;
    lastRequestedCdgFrame_ = -1;
    emit lyricsSyncChanged();
    // Both paths are stored before the activation, which uses the graphics path to decide whether
    // a video is buffered or played from its file.
    currentPath_ = path;
    loadedCdgPath_ = cdgPath;
    currentMediaReloadPending_ = false;
    activateCurrentMediaBufferForPath(currentPath_);
    prepareLyricTimeline();
  }
  // A null context reads as "stopped" too.
  const QString status = QString::fromUtf8(zarn_core_playback_status(context));
  if (status != playbackStatus_) {
    writeSessionTraceEvent(QStringLiteral("playback.state"),
                           {{QStringLiteral("from"), playbackStatus_}, {QStringLiteral("to"), status}});
  }
  playbackStatus_ = status;
  QStringList performers;
  if (!currentSinger_.isEmpty()) performers.append(currentSinger_);
  // Partners are asked for only with a loaded song. The singer comes first, so a duet lists the
  // singer and then the partner.
  if (loadedSongId_ > 0) {
    for (const QVariant& partner :
         appendPerformancePartnerFields(PartnerSource::Current).value(QStringLiteral("partners")).toList())
      performers.append(partner.toMap().value(QStringLiteral("singer")).toString());
  }
  currentPerformanceSingers_ = performers;
  prepareCdgRenderer();
}

}  // namespace zarn::qtquick
