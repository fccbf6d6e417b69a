// What reaches the transport from outside the operator's own controls:
// errors of the karaoke player, the local control channel's transport
// commands and playback replies, and the remote control's playback
// commands. Local commands act at once; remote ones pass the start/stop
// protection.
#include <QJsonArray>

#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {
namespace {

const QString kPlaying = QStringLiteral("playing");
const QString kPaused = QStringLiteral("paused");

// Paused counts as active: a paused song can still be stopped, and it blocks a remote start.
bool isActive(const QString& status) { return status == kPlaying || status == kPaused; }

}  // namespace

// The continuation flag is cleared first, so a failed song does not lead on to the next one. The
// performance is not marked completed. A blank message gets the general text.
void ZarnQtQuickOperatorState::reportPlaybackError(const QString& message) {
  autoplayContinuation_ = false;
  writeSessionTraceEvent(QStringLiteral("playback.error"), {});
  if (core() != nullptr) zarn_core_stop(core());
  const QString trimmed = message.trimmed();
  status_ = trimmed.isEmpty() ? QStringLiteral("Could not play the selected media")
                              : QStringLiteral("Playback error: %1").arg(trimmed);
  refreshPublishedState();
}

// Returns true with the reply filled in when the name is known, and false with the reply untouched
// otherwise. The transport commands answer "ok" even when there was nothing to do.
bool ZarnQtQuickOperatorState::answerLocalPlaybackCommand(const QString& name, QJsonObject& reply) {
  if (name == QLatin1String("pause") || name == QLatin1String("resume") || name == QLatin1String("stop")) {
    if (name == QLatin1String("pause")) {
      // playPause is a toggle, so without this test a second pause would start the song again.
      if (playbackStatus_ == kPlaying) playPause();
    } else if (name == QLatin1String("resume")) {
      // Unlike the remote resume, this also acts when playback is stopped.
      if (playbackStatus_ != kPlaying) playPause();
    } else {
      stopPlayback();
    }
    reply = {{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("message"), status_}};
    return true;
  }
  if (name == QLatin1String("playback")) {
    reply = {{QStringLiteral("status"), QStringLiteral("ok")},
             {QStringLiteral("playbackStatus"), playbackStatus_},
             {QStringLiteral("currentSinger"), currentSinger_},
             {QStringLiteral("currentTitle"), currentTitle_},
             {QStringLiteral("currentArtist"), currentArtist_},
             {QStringLiteral("currentPath"), currentPath_},
             {QStringLiteral("currentCdgPath"), loadedCdgPath_},
             {QStringLiteral("positionMs"), playbackPositionMilliseconds_},
             {QStringLiteral("durationMs"), playbackDurationMilliseconds_},
             {QStringLiteral("tempo"), playbackTempo_},
             {QStringLiteral("keySemitones"), playbackKeySemitones_},
             {QStringLiteral("lyricsSyncMs"), lyricsSyncMilliseconds_}};
    return true;
  }
  // Three names share one reply, which repeats the command so the caller can tell them apart.
  if (name == QLatin1String("smoke_progress") || name == QLatin1String("playback_liveness") ||
      name == QLatin1String("render_status")) {
    reply = {{QStringLiteral("status"), QStringLiteral("ok")},
             {QStringLiteral("command"), name},
             {QStringLiteral("playbackStatus"), playbackStatus_},
             {QStringLiteral("currentTitle"), currentTitle_},
             {QStringLiteral("currentPath"), currentPath_},
             {QStringLiteral("positionMs"), playbackPositionMilliseconds_},
             {QStringLiteral("durationMs"), playbackDurationMilliseconds_},
             {QStringLiteral("queueCount"), static_cast<int>(queueRows_.size())},
             {QStringLiteral("historyCount"), static_cast<int>(historyRows_.size())},
             {QStringLiteral("fillerDeckAStatus"), fillerDeckAStatus_},
             {QStringLiteral("fillerDeckBStatus"), fillerDeckBStatus_},
             {QStringLiteral("diagnosticsRows"), QJsonArray::fromStringList(diagnosticsRows_)}};
    return true;
  }
  return false;
}

// The controls called here return no result, so success is judged by comparing state before and
// after. The answer is one of three words: applied, rejected or confirmationRequired.
QString ZarnQtQuickOperatorState::applyRemotePlaybackCommand(const QString& command, const QJsonObject& parameters) {
  const QString applied = QStringLiteral("applied");
  const QString rejected = QStringLiteral("rejected");
  const QString confirmation = QStringLiteral("confirmationRequired");
  // While a confirmation is open, further playback commands are answered with confirmationRequired
  // and do nothing. Marking as played and the autoplay switch still pass.
  const bool waiting = pendingPrimaryPress_ || requestedPrimaryModeSet_ || primaryQuestionOpen_;
  if (command.startsWith(QLatin1String("playback.")) && command != QLatin1String("playback.markPlayed") && waiting)
    return confirmation;

  if (command == QLatin1String("playback.play") || command == QLatin1String("playback.record")) {
    // The title is only checked for being blank; it is not compared with the loaded song.
    if (parameters.value(QStringLiteral("title")).toString().trimmed().isEmpty() || isActive(playbackStatus_))
      return rejected;
    startPrimaryPlayback(command == QLatin1String("playback.record"));
    if (playbackStatus_ == kPlaying) return applied;
    // The start was neither refused nor carried out: it waits for a second press or an answer from
    // the operator.
    if (pendingPrimaryPress_ || primaryQuestionOpen_) return confirmation;
    return rejected;
  }
  if (command == QLatin1String("playback.pause")) {
    if (playbackStatus_ != kPlaying) return rejected;
    // Pause and resume toggle directly, without the primary control that start and stop go
    // through.
    playPause();
    return playbackStatus_ == kPaused ? applied : rejected;
  }
  if (command == QLatin1String("playback.resume")) {
    if (playbackStatus_ != kPaused) return rejected;
    playPause();
    return playbackStatus_ == kPlaying ? applied : rejected;
  }
  if (command == QLatin1String("playback.stop")) {
    if (!isActive(playbackStatus_)) return rejected;
    // Kept for the comparison below, since the control may either stop at once or only arm the
    // stop.
    const QString before = playbackStatus_;
    activatePrimaryPlaybackControl();
    if (playbackStatus_ != before) return applied;
    // A pending press may also belong to a start, so only an armed stop is reported as waiting.
    if ((pendingPrimaryPress_ && armedActionIsStop_) || (primaryQuestionOpen_ && armedActionIsStop_))
      return confirmation;
    return rejected;
  }
  if (command == QLatin1String("playback.markPlayed")) {
    // Read before the call, because completion changes these flags. Without it, a performance
    // completed earlier would be reported as applied again.
    const bool wasMarkable = performanceStarted_ && !currentPerformanceCompleted_;
    // A missing song id reads as 0, which accepts the loaded song.
    stopAndMarkPlayed(parameters.value(QStringLiteral("songId")).toInt());
    return wasMarkable && currentPerformanceCompleted_ ? applied : rejected;
  }
  if (command == QLatin1String("rotation.autoplay")) {
    const bool before = primaryPlaybackAutoplayMode();
    setPrimaryPlaybackAutoplayMode(parameters.value(QStringLiteral("enabled")).toBool());
    // Asking for the mode already in force is answered with rejected. A missing "enabled" counts
    // as false.
    return primaryPlaybackAutoplayMode() != before ? applied : rejected;
  }
  return rejected;
}

}  // namespace zarn::qtquick
