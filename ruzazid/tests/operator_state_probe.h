// An operator state whose published values a test can set directly, as the
// parts of the show that own them will.
#pragma once

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include "state/zarn_qt_quick_operator_state.h"

// Opens the protected side of the operator state to tests by deriving from it: setters write
// inherited fields, getters read them back, and a few methods forward to inherited routines. The
// field setters emit nothing, so a test first writes the values it needs and then calls
// announceChange or announceLyricTimeline to let listeners read them together. The second class
// prepares the environment and settings for such states, clears leftovers between cases, and owns
// the temporary folder they are pointed at.
class OperatorStateProbe : public zarn::qtquick::ZarnQtQuickOperatorState {
 public:
  using ZarnQtQuickOperatorState::ZarnQtQuickOperatorState;

  void announceChange() { emit changed(); }
  void setQueueRows(const QVariantList& rows) { queueRows_ = rows; }
  // Labels and rows are separate fields, and setting one leaves the other as it was, so a test
  // that needs them to agree sets both.
  void setQueueLabels(const QStringList& labels) { queue_ = labels; }
  void setSelectedSingerQueueRows(const QVariantList& rows) { selectedSingerQueueRows_ = rows; }
  void setHistoryRows(const QVariantList& rows) { historyRows_ = rows; }
  void setHistoryLabels(const QStringList& labels) { history_ = labels; }
  void setFillerDeckBEqualizerGainsValue(const QVariantList& gains) { fillerDeckBEqualizerGains_ = gains; }
  void setHotkeyRows(const QVariantList& rows) { hotkeyRows_ = rows; }
  void setFunctionKeyHotbarRows(const QVariantList& rows) { functionKeyHotbarRows_ = rows; }
  void setSingerRows(const QVariantList& rows) { singerRows_ = rows; }
  void setStatusText(const QString& text) { status_ = text; }
  void setThemeBasePresetValue(const QString& preset) { themeBasePreset_ = preset; }
  void setLyricProfileValue(const QString& profile) { lyricProfile_ = profile; }
  // Setting the singer rows does not move this counter; a test that needs a new revision advances
  // it itself.
  void advanceSingerRowsRevision() { ++singerRowsRevision_; }
  void announceLyricTimeline() { emit lyricTimelineChanged(); }
  void startSettingsSaveTimer() { settingsSaveTimer_->start(); }
  void setAudienceLanguageValue(const QString& language) { audienceLanguage_ = language; }
  bool saveSettingsNow(bool synchronous) { return saveSettings(synchronous); }
  int pendingMediaJobs() const { return pendingMediaJobs_; }
  // Returned by value, so the caller holds a snapshot that later changes to the state do not
  // alter.
  QJsonObject hardwareInventoryCopy() const { return hardwareInventory_; }
  QVariantMap diskUsageRecord() const { return storageDiagnostics_; }
  QString diskUsageTargetFolder() const { return storageDiagnosticsPath(); }
  void refreshDiagnostics() { refreshDiagnosticsRows(); }
  void setMediaFolderValue(const QString& folder) { mediaFolder_ = folder; }
  bool autosaveArmed() const { return autosaveArmed_; }
  bool timersRunning() const {
    // The search is recursive but finds only timers parented somewhere beneath this object.
    const auto timers = findChildren<QTimer*>();
    for (const QTimer* timer : timers)
      if (timer->isActive()) return true;
    return false;
  }
  // Sound controls.
  ZarnQtQuickAudioProcessor* mainRoute() const { return mainAudioPipeline_; }
  ZarnQtQuickAudioProcessor* deckRoute(bool deckB) const { return deckB ? fillerAudioPipelineB_ : fillerAudioPipelineA_; }
  void setEffectsClock(std::function<qint64()> clock) { effectsClock_ = std::move(clock); }
  void runEffectsTick() { updateEffectPattern(); }
  // Passes the levels straight to the beat update under a fixed name and stores nothing here
  // itself.
  void feedBeatMeters(const QVariantList& levels, double peak) {
    updateEffectsBeatFromMeters(levels, peak, QStringLiteral("Ruzazid"));
  }
  QList<qint64> effectPatternSteps() const { return effectPatternSteps_; }
  qint64 effectPatternLength() const { return effectPatternLength_; }
  void setTransportValues(const QString& status, double position, double duration, qint64 startedAt) {
    playbackStatus_ = status;
    playbackPositionMilliseconds_ = position;
    playbackDurationMilliseconds_ = duration;
    playbackStartedAt_ = startedAt;
  }
  // Also writes the deck A status, the same field setDeckStatuses writes, so whichever is called
  // last wins.
  void setFadeValues(bool crossfade, int intro, int outro, const QString& deckAStatus) {
    crossfadeEnabled_ = crossfade;
    introFadeSeconds_ = intro;
    outroFadeSeconds_ = outro;
    fillerDeckAStatus_ = deckAStatus;
  }
  void setEqualizerGainsValue(const QVariantList& gains) { equalizerGains_ = gains; }
  // As applying a DJ profile that routes the equaliser to the music does.
  void setFillerRoutingFlag(bool on) { equalizerRoutesToFiller_ = on; }
  void setRouteMeterLevels(const QVariantList& main, const QVariantList& deckA, const QVariantList& deckB) {
    equalizerMeterLevels_ = main;
    fillerDeckAEqualizerMeterLevels_ = deckA;
    fillerDeckBEqualizerMeterLevels_ = deckB;
  }
  void setDeckStatuses(const QString& deckA, const QString& deckB) {
    fillerDeckAStatus_ = deckA;
    fillerDeckBStatus_ = deckB;
  }
  QString singerProfilePath(int id, const QString& name) const { return singerEqualizerProfilePath(id, name); }
  QString singerDefaultProfilePath() const { return singerDefaultEqualizerProfilePath(); }
  // Both callables are moved into the inherited runner at background priority; the map type that
  // job returns is the one completion accepts.
  void runJob(std::function<QVariantMap()> job, std::function<void(const QVariantMap&)> completion) {
    runMediaCheck(std::move(job), std::move(completion), ZarnMediaWorkQueue::Background);
  }
};

// A private data folder and empty settings for the operator states of one
// test program.
class OperatorStateTestHome {
 public:
  // Returns false before touching the environment or settings if the temporary folder could not be
  // created.
  bool prepare() {
    if (!dataRoot_.isValid()) return false;
    qputenv("ZARN_UI_SMOKE_DATA_ROOT", dataRoot_.path().toUtf8());
    // The portable document would carry one case's settings into the next.
    const QString portable = dataRoot_.filePath(QStringLiteral("zarn.json"));
    qputenv("ZARN_PORTABLE_SETTINGS_PATH", portable.toUtf8());
    // The folder lasts as long as this object, so a repeated prepare can find the file from an
    // earlier case. A missing file is fine, as the result is ignored.
    QFile::remove(portable);
    // A default QSettings is chosen by the application's organization and application names, so
    // those must be set beforehand, and whatever is stored under them is erased.
    QSettings().clear();
    return true;
  }

  // Each case starts without the event an earlier case saved on quit, which
  // the next start would restore.
  void forgetSavedEvent() {
    // Both names go, so neither the event nor its backup remains to be restored.
    for (const char* name : {"event-recovery.json", "event-recovery.backup.json"})
      QFile::remove(dataRoot_.filePath(QLatin1String(name)));
  }

 private:
  // Created with this object and deleted with it, so it must outlive the states that use the
  // folder.
  QTemporaryDir dataRoot_;
};
