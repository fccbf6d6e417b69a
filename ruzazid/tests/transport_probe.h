// An operator state whose transport flags and clock a test can reach, over
// a real core with real queued songs.
#pragma once

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "operator_state_probe.h"
#include "zarn/core.h"
#include "zarn/history.h"
#include "zarn/rotation.h"

// Drives the transport of an operator state by hand and exposes the flags behind it. Time comes
// from a counter that moves only through advanceClock(), while timers are inspected, stopped or
// fired directly. Commands can enter by the remote path or the local control path, and the core
// readers show what reached the core. addSingerWithSongs() supplies the queue that such commands
// act on.
class TransportProbe : public OperatorStateProbe {
 public:
  TransportProbe() {
    // The lambda reads clock_ at each call, so a later advanceClock() is seen without setting the
    // clock again.
    setEffectsClock([this] { return clock_; });
  }
  // Moves the counter alone. QTimer objects run on real time, so none of them fires because of
  // this.
  void advanceClock(qint64 milliseconds) { clock_ += milliseconds; }

  bool started() const { return performanceStarted_; }
  bool cued() const { return currentPerformanceArmed_; }
  bool completed() const { return currentPerformanceCompleted_; }
  bool autoplay() const { return autoplayContinuation_; }
  bool gapKillerPending() const { return gapKillerStartPending_; }
  double lastRecoveryPosition() const { return lastRecoveryPositionMs_; }
  bool recoverySavePending() const { return recoverySaveTimer_->isActive(); }
  void stopRecoverySave() { recoverySaveTimer_->stop(); }
  // This is the pending first press, not the loaded performance: currentPerformanceArmed_ is
  // answered by cued().
  bool armed() const { return pendingPrimaryPress_; }
  void expireSafetyWindow() {
    // Fires the timeout signal by name, and the direct connection runs its handlers before this
    // returns, so no test has to wait for the real interval. The timer itself is not stopped by
    // this.
    QMetaObject::invokeMethod(safetyResetTimer_, "timeout", Qt::DirectConnection);
  }
  qint64 startedAt() const { return playbackStartedAt_; }
  void setUltraStarWindow(double start, double end) {
    ultraStarStartMs_ = start;
    ultraStarEndMs_ = end;
  }
  void setGapKillerStart(double start, bool analysing) {
    gapKillerStartMilliseconds_ = start;
    gapKillerAnalysing_ = analysing;
  }
  void fail(const QString& error) { failMediaPreparation(error); }
  void prepare(const QString& path, const QByteArray& bytes) { setPreparedMediaSource(path, bytes); }
  void storePreload(const QString& path, const QByteArray& bytes) { queuedPreloadCache_.store(path, bytes); }
  int preloadCount() const { return queuedPreloadCache_.count(); }
  QString remote(const QString& command, const QJsonObject& parameters = {}) {
    return applyRemotePlaybackCommand(command, parameters);
  }
  QJsonObject local(const QString& name) {
    // A token already held is kept, because the command has to carry the same one as the state.
    if (localControlToken_.isEmpty()) localControlToken_ = QStringLiteral("7f3c9a1e5b2d4f60a8c7e6d5b4a39281");
    QJsonObject command{{QStringLiteral("command"), name}, {QStringLiteral("token"), localControlToken_}};
    int status = 0;
    QJsonObject reply = processLocalControlCommand(command, status);
    // The status joins the reply so that a test can check both in one object.
    reply.insert(QStringLiteral("statusCode"), status);
    return reply;
  }
  void refresh() { refreshPublishedState(); }
  QString coreStatus() { return QString::fromUtf8(zarn_core_playback_status(core())); }
  int historyCount() { return zarn_core_history_count(core()); }
  int currentSingerId() { return zarn_core_current_singer_id(core()); }
  QString currentSingerName() { return QString::fromUtf8(zarn_core_current_singer_name(core())); }

  // A singer with one queued song per path; answers the singer's id.
  int addSingerWithSongs(const QString& name, const QStringList& paths) {
    const int singer = zarn_core_add_singer(core(), name.toUtf8().constData());
    for (const QString& path : paths) {
      // The title is the file name without its last suffix: "My.Song.mp3" gives "My.Song".
      const int song = zarn_core_add_song(core(), path.toUtf8().constData(),
                                          QFileInfo(path).completeBaseName().toUtf8().constData(), "Band", "");
      zarn_core_enqueue_for_singer(core(), song, singer);
    }
    // One refresh after the loop publishes the singer and the whole queue together.
    refreshPublishedState();
    return singer;
  }

 private:
  // In milliseconds; after advanceClock(500) the state reads 1000500.
  qint64 clock_ = 1000000;
};
