// Construction of the operator state. The steps run in a fixed order: later
// ones rely on what earlier ones leave (the core first, the settings before
// the recovery writer, autosaves armed last).
#include "state/zarn_qt_quick_operator_state.h"
#include "playback/zip_staging_root.h"

#include <QAudioDevice>
#include <QBuffer>
#include <QDir>
#include <QFileSystemWatcher>
#include <QFont>
#include <QGuiApplication>
#include <QLocalServer>
#include <QMediaDevices>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStyleHints>
#include <QTcpServer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>

#include "recovery/event_recovery_paths.h"
#include "startup/interface_language.h"
#include "zarn/common_cache.h"
#include "zarn/core.h"
#include "zarn/jobs.h"
#include "zarn/rotation.h"
#include "zarn/setting_limits.h"

namespace zarn::qtquick {
namespace {

// Length of each gain and meter list; the constructor fills them with this many zeros.
constexpr int kEqualizerBands = 15;

// Gives null when there is no application object or it is a plain QCoreApplication. Callers test
// for that before using windows, screens, fonts or style hints.
QGuiApplication* guiApplication() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

// The parent owns the timer, so no caller deletes it. It comes back stopped and needs its own
// start().
QTimer* childTimer(QObject* parent, int interval, bool singleShot) {
  auto* timer = new QTimer(parent);
  timer->setInterval(interval);
  timer->setSingleShot(singleShot);
  return timer;
}

}  // namespace

// Pairs zarn_core_create with the zarn_core_free in the destructor, so the core lives exactly as
// long as this object.
ZarnQtQuickOperatorState::CoreContext::CoreContext() : context(zarn_core_create()) {}

ZarnQtQuickOperatorState::CoreContext::~CoreContext() { zarn_core_free(context); }

// Sets defaults, loads the settings over them, then builds the recovery writer, audio routes,
// watchers and servers, and last looks at the saved event. Signals are connected along the way, so
// a step may already reach handlers wired above it but not those wired below. When moving a step,
// check which members its handlers read.
ZarnQtQuickOperatorState::ZarnQtQuickOperatorState(QObject* parent)
    : QObject(parent),
      lyricProjection_(nullptr),
      soundboardController_(nullptr),
      sessionStartedAt_(QDateTime::currentDateTime()),
      portableSaveGeneration_(std::make_shared<std::atomic<quint64>>(0)) {
  // Members that are not configured or connected yet.
  settingsSaveTimer_ = new QTimer(this);
  audienceScheduleTimer_ = new QTimer(this);
  meterNotifyTimer_ = new QTimer(this);
  effectPatternTimer_ = new QTimer(this);
  networkRequestLogTimer_ = new QTimer(this);
  recoverySaveTimer_ = new QTimer(this);
  safetyResetTimer_ = new QTimer(this);
  remoteServer_ = new QTcpServer(this);
  localControlServer_ = new QLocalServer(this);
  durationProbePlayer_ = new ZarnMediaDecoder(this);
  durationProbeBuffer_ = new QBuffer(this);

  // Must be set before the goal horn folder below and before eventRecoveryFilePath(), which both
  // build on it.
  dataFolder_ = recovery::eventRecoveryFolder();

  nhl_ = new ZarnNhlMonitor(QDir(dataFolder_).filePath(QStringLiteral("goal-horns")), this);
  connect(nhl_, &ZarnNhlMonitor::goalScored, this, &ZarnQtQuickOperatorState::playGoalHorn);

  // A failed migration is only logged; startup goes on.
  if (!migrateRemoteSingerStore()) qWarning("Could not migrate the venue singer store");

  remoteAccess_ = new ZarnRemoteAccess(this);
  connect(remoteAccess_, &ZarnRemoteAccess::preferencesChanged, this, [this] { saveSettings(false); });

  {
    // Stored values are checked before use. An unsupported language or a format other than short
    // or full leaves the member's default in place, and a list of 70 background images is cut to
    // the first 64.
    QSettings settings;
    const QString language = settings.value(QStringLiteral("application/audienceLanguage")).toString();
    if (isSupportedUiLanguage(language)) audienceLanguage_ = language;
    const QString format = settings.value(QStringLiteral("application/audienceSingerNameFormat")).toString();
    if (format == QLatin1String("short") || format == QLatin1String("full")) audienceSingerNameFormat_ = format;
    audienceBackgroundImageLibrary_ = settings.value(QStringLiteral("audience/backgroundImageLibrary")).toStringList().mid(0, 64);
  }

  // A changed policy starts the queue again only if it is already on, so editing the policy does
  // not switch requests on.
  connect(remoteAccess_, &ZarnRemoteAccess::policyChanged, this, [this] {
    if (remoteQueueEnabled_) startRemoteQueue();
  });

  // Direct connections run in the order they were made, so publishPropertyChanges runs before the
  // changed handlers added further down, such as the one for tonightBarRowsChanged.
  connect(this, &ZarnQtQuickOperatorState::changed, this, &ZarnQtQuickOperatorState::publishPropertyChanges);

  if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);

  // The target is read when the timer fires, not when it is started. If 1000, 1500 and 2000 are
  // written to pendingSeekMilliseconds_ before that, only one seek is made, to 2000.
  seekTimer_ = childTimer(this, 40, true);
  connect(seekTimer_, &QTimer::timeout, this, [this] { seekPlayback(pendingSeekMilliseconds_); });
  // A seek still waiting belongs to the old media and must not be applied to the new one.
  connect(this, &ZarnQtQuickOperatorState::currentMediaSourceChanged, seekTimer_, &QTimer::stop);

  auto* singerRowsTimer = childTimer(this, 1000, false);
  connect(singerRowsTimer, &QTimer::timeout, this, &ZarnQtQuickOperatorState::publishSingerRows);
  singerRowsTimer->start();

  auto* hardwareDiagnosticsTimer = childTimer(this, 10000, false);
  connect(hardwareDiagnosticsTimer, &QTimer::timeout, this, &ZarnQtQuickOperatorState::requestHardwareDiagnostics);
  hardwareDiagnosticsTimer->start();

  networkRequestLogTimer_->setInterval(30000);
  connect(networkRequestLogTimer_, &QTimer::timeout, this, &ZarnQtQuickOperatorState::flushNetworkRequestLogEntries);
  networkRequestLogTimer_->start();

  // Runs the first check as soon as the event loop turns, instead of after the 10 seconds of the
  // periodic timer.
  QTimer::singleShot(0, this, &ZarnQtQuickOperatorState::requestHardwareDiagnostics);

  if (QGuiApplication* application = guiApplication()) {
    // The window is null when no window of the program has focus; installFilterOnWindow accepts
    // that.
    connect(application, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
      if (shuttingDown_.load()) return;
      emit focusedWindowChanged();
      installFilterOnWindow(window);
    });
    // Windows and screens that exist already are handled by hand, because the signals report only
    // later ones.
    const auto windows = QGuiApplication::allWindows();
    for (QWindow* window : windows) installFilterOnWindow(window);

    const auto screens = QGuiApplication::screens();
    for (QScreen* screen : screens) watchScreen(screen);
    connect(application, &QGuiApplication::primaryScreenChanged, this, [this] { emit changed(); });
    connect(application, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
      watchScreen(screen);
      emit changed();
    });
    // An index past the remaining screens falls back: to -1 for dialogs and to 0 for the audience.
    // With two screens left, an audience index of 2 becomes 0, while 1 is kept.
    connect(application, &QGuiApplication::screenRemoved, this, [this] {
      const int remaining = static_cast<int>(QGuiApplication::screens().size());
      if (dialogScreenIndex_ >= remaining) dialogScreenIndex_ = -1;
      if (audienceScreenIndex_ < 0 || audienceScreenIndex_ >= remaining) audienceScreenIndex_ = 0;
      emit changed();
    });
  }

  // Measures from here to the sample recorded at the end; the wiring above is not counted.
  QElapsedTimer startup;
  startup.start();

  applyAudienceDefaults(false);

  // These defaults must come before loadSettings(), or they would overwrite what it loaded.
  fillerVolume_ = zarn_default_music_volume();
  fillerCrossfader_ = zarn_default_filler_crossfader();
  fillerDeckAGain_ = zarn_default_unit_scale();
  fillerDeckBGain_ = zarn_default_unit_scale();
  fillerAutoTransitionSeconds_ = zarn_default_filler_auto_transition_seconds();
  fillerDeckAAutoFadeEnabled_ = zarn_constant_one() != 0;
  fillerDeckBAutoFadeEnabled_ = zarn_constant_one() != 0;
  remoteQueuePort_ = zarn_default_remote_queue_port();
  diagnosticsEnabled_ = zarn_constant_zero() != 0;
  diagnosticCrashDumpsEnabled_ = zarn_constant_one() != 0;
  diagnosticCapabilitiesAtStartup_ = zarn_constant_zero() != 0;
  commonSearchCacheWordLimit_ = zarn_common_cache_default_words();
  libraryPageState_.pageSize = kFallbackLibraryPageSize;
  statisticsSnapshotLimit_ = zarn_default_statistics_snapshot_limit();
  applicationFontSize_ = zarn_constant_thirteen();
  jogSeconds_ = zarn_constant_five();

  // The six lists start with equal length, so a band can be looked up before a route has delivered
  // levels. copyMeterLevels later replaces the meter lists whole.
  for (QVariantList* bands : {&equalizerGains_, &equalizerMeterLevels_, &fillerDeckAEqualizerMeterLevels_,
                              &fillerDeckBEqualizerMeterLevels_, &fillerDeckAEqualizerGains_,
                              &fillerDeckBEqualizerGains_}) {
    for (int band = 0; band < kEqualizerBands; ++band) bands->append(0.0);
  }

  fillDefaultShortcutTable();

  library_ = new ZarnLibraryController(this, this);

  recording_ = new ZarnRecordingController(this);
  connect(recording_, &ZarnRecordingController::changed, this, &ZarnQtQuickOperatorState::changed);
  connect(recording_, &ZarnRecordingController::settingsChanged, this, [this] { saveSettings(false); });
  connect(recording_, &ZarnRecordingController::statusChanged, this, [this](const QString& text) { status_ = text; });

  connect(this, &ZarnQtQuickOperatorState::changed, this, &ZarnQtQuickOperatorState::tonightBarRowsChanged);
  connect(this, &ZarnQtQuickOperatorState::recoveryStateChanged, this,
          &ZarnQtQuickOperatorState::tonightBarRowsChanged);

  // Ahead of the deck players' own reload, so they read the new URL.
  connect(this, &ZarnQtQuickOperatorState::fillerMediaSourceChanged, this, [this] { refreshFillerMediaUrls(); });
  connect(this, &ZarnQtQuickOperatorState::currentMediaSourceChanged, this, [this] {
    recording_->setCurrentRuzazidAssets(currentPath_, currentCdgPath());
    prepareGapKiller();
  });

  connect(&soundboardController_, &ZarnSoundboardController::editRecorded, this,
          &ZarnQtQuickOperatorState::recordCartEdit);
  connect(&soundboardController_, &ZarnSoundboardController::changed, this, &ZarnQtQuickOperatorState::changed);
  connect(&soundboardController_, &ZarnSoundboardController::statusChanged, this,
          [this](const QString& text) { status_ = text; });
  connect(&soundboardController_, &ZarnSoundboardController::soundboardError, this,
          [this] { writeSessionTraceEvent(QStringLiteral("soundboard.error"), {}); });
  connect(&soundboardController_, &ZarnSoundboardController::refreshRequested, this,
          &ZarnQtQuickOperatorState::refreshSoundboardClips);
  connectSoundboard();

  loadSettings();
  // The flag covers the stale check and the loading, and each branch below lowers it at its own
  // point.
  applyingPortableSettings_ = true;
  // A document this program failed to replace is older than the native
  // values: it is rewritten from them instead of being applied over them.
  const bool portableStale = portableDocumentIsStale();
  const bool portableApplied = !portableStale && loadPortableSettings();
  if (portableStale) {
    status_ = QStringLiteral("Settings file not applied: it is older than the saved settings");
    writeSessionTraceEvent(QStringLiteral("settings.portableStale"), {});
  }

  // A held startup volume wins over the loaded one: held 0.6 and loaded 0.9 start at 0.6. With
  // none held, the loaded value becomes the held one. This is settled before the saves below, so
  // they work from the final value.
  const double startupVolume = masterVolumeAtStartupHeld_ ? masterVolumeAtStartup_ : musicVolume_;
  masterVolumeAtStartup_ = startupVolume;
  masterVolumeAtStartupHeld_ = true;
  musicVolume_ = startupVolume;
  zarn_core_set_music_volume(core(), startupVolume);

  // Brings the two stores in line. An applied document is saved to the native settings while the
  // flag is still up. A stale or unloadable one is written anew from the native values, after the
  // flag is down.
  if (portableApplied) {
    saveSettings(false);
    applyingPortableSettings_ = false;
  } else {
    applyingPortableSettings_ = false;
    savePortableSettings(false);
  }

  // Set after loading, so each start begins with these three off whatever the settings held.
  auditAdminGateVisible_ = false;
  auditAdminVisible_ = false;
  auditAdminUnlocked_ = false;

  const QString recoveryPath = eventRecoveryFilePath();
  // The backup sits in the same folder as the recovery file. The callback runs outside this
  // object's thread, so it must not touch members directly.
  recoveryWriter_ = std::make_unique<ZarnRecoveryWriter>(
      recoveryPath, QFileInfo(recoveryPath).dir().filePath(QStringLiteral("event-recovery.backup.json")),
      [this](const ZarnRecoveryWriter::Result& result) {
        // The writer's thread only posts a copy.
        QMetaObject::invokeMethod(
            this,
            [this, result] {
              // Tested when the posted call runs, since shutdown may begin while it waits in the
              // queue. With this as the context object, Qt drops the call if the state is
              // destroyed first.
              if (!shuttingDown_.load()) applyRecoveryResult(result);
            },
            Qt::QueuedConnection);
      });

  connect(this, &ZarnQtQuickOperatorState::recoveryStateChanged, this, &ZarnQtQuickOperatorState::changed);
  // Without the event lock another instance owns the recovery file. The protected flag makes
  // runAutosaveStep return before it saves.
  if (!recoveryWriter_->ownsEventLock()) recoveryProtected_ = true;

  startupProfileSelectionRequired_ = profileSecurityLocked_ || showProfileChooserAtStartup_;
  rebuildDJProfileRows();

  // One route plays the singer's song and two serve the filler decks. They must exist before the
  // equalizer and effect values are pushed to them below.
  mainAudioPipeline_ = new ZarnQtQuickAudioProcessor(this);
  fillerAudioPipelineA_ = new ZarnQtQuickAudioProcessor(this);
  fillerAudioPipelineB_ = new ZarnQtQuickAudioProcessor(this);
  for (ZarnQtQuickAudioProcessor* processor : {mainAudioPipeline_, fillerAudioPipelineA_, fillerAudioPipelineB_}) {
    processor->setBeatTrackingEnabled(true);
  }

  auto* mediaDevices = new QMediaDevices(this);
  connect(mediaDevices, &QMediaDevices::audioOutputsChanged, this,
          &ZarnQtQuickOperatorState::refreshAudioOutputDevices);
  refreshAudioOutputRows();

  connect(mainAudioPipeline_, &ZarnQtQuickAudioProcessor::routeError, this,
          &ZarnQtQuickOperatorState::reportPlaybackError);
  for (ZarnQtQuickAudioProcessor* processor : {mainAudioPipeline_, fillerAudioPipelineA_, fillerAudioPipelineB_}) {
    connect(processor, &ZarnQtQuickAudioProcessor::traceEvent, this, &ZarnQtQuickOperatorState::writeSessionTraceEvent);
  }
  // The flag tells the decks apart: true for deck A, false for deck B.
  connect(fillerAudioPipelineA_, &ZarnQtQuickAudioProcessor::routeError, this,
          [this](const QString& message) { reportFillerError(true, message); });
  connect(fillerAudioPipelineB_, &ZarnQtQuickAudioProcessor::routeError, this,
          [this](const QString& message) { reportFillerError(false, message); });

  // This is a member, not a heap object, although it gets a parent. It is destroyed before the
  // QObject base, and its destructor takes it off the parent's child list, so it is not deleted
  // twice.
  lyricProjection_.setParent(this);

  cdgPlayback_ = new ZarnCdgPlayback([this](ZarnCdgPlayback::Frame frame) { handleCdgFrame(std::move(frame)); }, this);
  // Archives staged by runs that ended without cleaning up go now.
  removeDeadZipStagingRuns();

  // Queued, so it runs after the code that emitted the signal has returned, and reads the profile,
  // cues and position as they are then. The cues go in before the time is updated, so that the
  // position is applied to the new lyrics.
  connect(
      this, &ZarnQtQuickOperatorState::lyricTimelineChanged, this,
      [this] {
        // This one profile is treated as unsynchronized; other profile names count as timed.
        lyricProjection_.setSynchronizedLyrics(lyricProfile_ != QLatin1String("id3-uslt-untimed"));
        lyricProjection_.setCues(lyricCues_);
        updatePresentationTime(playbackPositionMilliseconds_);
      },
      Qt::QueuedConnection);

  // With interval 0 the timer fires on a coming pass of the event loop. copyMeterLevels starts it,
  // so the signal goes out after the levels are stored.
  meterNotifyTimer_->setInterval(0);
  meterNotifyTimer_->setSingleShot(true);
  connect(meterNotifyTimer_, &QTimer::timeout, this, &ZarnQtQuickOperatorState::equalizerMetersChanged);
  // Only the main route passes true, so filler music does not feed the beat to the effects.
  connect(mainAudioPipeline_, &ZarnQtQuickAudioProcessor::meterLevelsChanged, this,
          [this] { copyMeterLevels(mainAudioPipeline_, equalizerMeterLevels_, true); });
  connect(fillerAudioPipelineA_, &ZarnQtQuickAudioProcessor::meterLevelsChanged, this,
          [this] { copyMeterLevels(fillerAudioPipelineA_, fillerDeckAEqualizerMeterLevels_, false); });
  connect(fillerAudioPipelineB_, &ZarnQtQuickAudioProcessor::meterLevelsChanged, this,
          [this] { copyMeterLevels(fillerAudioPipelineB_, fillerDeckBEqualizerMeterLevels_, false); });

  effectPatternTimer_->setInterval(25);
  connect(effectPatternTimer_, &QTimer::timeout, this, &ZarnQtQuickOperatorState::updateEffectPattern);

  // Starting a running QTimer begins its wait again, so changes less than 350 ms apart can end in
  // one save. The general settings timer below has the same delay.
  equalizerSaveTimer_ = childTimer(this, 350, true);
  connect(equalizerSaveTimer_, &QTimer::timeout, this, &ZarnQtQuickOperatorState::flushEqualizerSave);
  settingsSaveTimer_->setInterval(350);
  settingsSaveTimer_->setSingleShot(true);
  connect(settingsSaveTimer_, &QTimer::timeout, this, [this] { saveSettings(false); });

  // A changed ad list must not wait for a time worked out from the old list.
  connect(this, &ZarnQtQuickOperatorState::scheduledAudienceAdsChanged, this,
          [this] { nextAudienceAdRecomputationMs_ = 0; });

  adTracking_ = std::make_unique<ZarnAdTracking>(
      QDir(recovery::eventRecoveryFolder()).filePath(QStringLiteral("ad-delivery.json")));

  // The ads are checked each second, and also on playback control changes, so they need not wait
  // for the next tick.
  audienceScheduleTimer_->setInterval(1000);
  connect(audienceScheduleTimer_, &QTimer::timeout, this, &ZarnQtQuickOperatorState::updateScheduledAudienceAds);
  audienceScheduleTimer_->start();
  connect(this, &ZarnQtQuickOperatorState::playbackControlsChanged, this,
          &ZarnQtQuickOperatorState::updateScheduledAudienceAds);

  pushEqualizerToAudioProcessors();
  pushEffectsToAudioProcessors();
  rebuildHotkeyRows();

  operationJobQueue_ = zarn_operation_job_queue_create();

  performanceProbe_ = std::make_unique<PerformanceProbeState>();
  // Only created here; unlike the polling timers nearby, it is not started by this step.
  probePollTimer_ = childTimer(this, 100, false);
  connect(probePollTimer_, &QTimer::timeout, this, &ZarnQtQuickOperatorState::pollPerformanceProbe);

  if (guiApplication() != nullptr) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(applicationFontSize_);
    QGuiApplication::setFont(font);
  }

  // The interval has a floor: a reported 100 ms becomes 250, while 2000 stays 2000.
  portableSettingsPollTimer_ = childTimer(this, std::max(250, zarn_portable_settings_poll_interval_ms()), false);
  connect(portableSettingsPollTimer_, &QTimer::timeout, this, &ZarnQtQuickOperatorState::pollPortableSettings);
  portableSettingsPollTimer_->start();

  statisticsSnapshots_.clear();
  rebuildStatisticsRows();
  loadStatisticsSnapshots();

  // At most two jobs run at once; further ones wait in the pool's queue.
  jobPool_.setMaxThreadCount(2);

  commonCacheController_ = new ZarnCommonCacheController(this);
  connectCommonSearchCache();

  indexerController_ = new ZarnIndexerController(this);
  connectMediaIndex();

  preflightWatcher_ = new QFutureWatcher<QVariantMap>(this);
  // A cancelled run finishes without a result, and calling result() then would be invalid. An
  // empty map is passed instead, so applyMediaPreflightResult has to accept one.
  connect(preflightWatcher_, &QFutureWatcher<QVariantMap>::finished, this, [this] {
    applyMediaPreflightResult(preflightWatcher_->future().isValid() && preflightWatcher_->future().resultCount() > 0
                             ? preflightWatcher_->result()
                             : QVariantMap());
  });

  refreshSoundboardClips();

  soundboardFolderWatcher_ = new QFileSystemWatcher(this);
  {
    // The environment variable moves the folder under a test root; blank text counts as not set.
    const QString smokeRoot = qEnvironmentVariable("ZARN_UI_SMOKE_DATA_ROOT").trimmed();
    const QString folder = !smokeRoot.isEmpty()
                               ? QDir(smokeRoot).filePath(QStringLiteral("custom-soundboard"))
                               : QDir(QStandardPaths::writableLocation(QStandardPaths::MusicLocation))
                                     .filePath(QStringLiteral("Zarn Soundboard"));
    // QFileSystemWatcher cannot watch a path that does not exist, so a missing folder is left out.
    if (QFileInfo(folder).isDir()) soundboardFolderWatcher_->addPath(folder);
  }
  connect(soundboardFolderWatcher_, &QFileSystemWatcher::directoryChanged, this,
          &ZarnQtQuickOperatorState::refreshSoundboardClips);

  mediaFolderWatcher_ = new QFileSystemWatcher(this);
  connect(mediaFolderWatcher_, &QFileSystemWatcher::directoryChanged, this,
          &ZarnQtQuickOperatorState::refreshMediaLocationState);

  // Polling adds to the watcher, which reports nothing for a folder that is not there, such as one
  // on a drive not yet attached. The direct call below saves waiting 5 seconds for the first
  // result.
  mediaLocationTimer_ = childTimer(this, 5000, false);
  connect(mediaLocationTimer_, &QTimer::timeout, this, &ZarnQtQuickOperatorState::refreshMediaLocationState);
  mediaLocationTimer_->start();
  refreshMediaLocationState();

  // Both handlers are connected before the servers are started below, so early connections are not
  // missed.
  connect(remoteServer_, &QTcpServer::pendingConnectionAvailable, this,
          &ZarnQtQuickOperatorState::handleRemoteConnection);
  connect(localControlServer_, &QLocalServer::newConnection, this,
          &ZarnQtQuickOperatorState::handleLocalControlConnection);

  // A second instance that lost the event lock never opens the channel.
  if (recoveryWriter_->ownsEventLock()) startLocalControlServer();

  // Autosaves come by two ways: 750 ms after a change starts this timer, and every 60 seconds as a
  // checkpoint. Both go through runAutosaveStep, which holds the conditions for saving.
  recoverySaveTimer_->setInterval(750);
  recoverySaveTimer_->setSingleShot(true);
  connect(recoverySaveTimer_, &QTimer::timeout, this, &ZarnQtQuickOperatorState::runAutosaveStep);
  sessionCheckpointTimer_ = new QTimer(this);
  sessionCheckpointTimer_->setObjectName(QStringLiteral("sessionCheckpointTimer"));
  sessionCheckpointTimer_->setInterval(60000);
  sessionCheckpointTimer_->setTimerType(Qt::PreciseTimer);
  connect(sessionCheckpointTimer_, &QTimer::timeout, this, &ZarnQtQuickOperatorState::runAutosaveStep);
  sessionCheckpointTimer_->start();

  safetyResetTimer_->setSingleShot(true);
  // Waits for the system's double-click time, but at least 250 ms: 400 stays 400, 200 becomes 250,
  // and without a GUI application the 0 also becomes 250.
  safetyResetTimer_->setInterval(
      std::max(250, guiApplication() != nullptr ? QGuiApplication::styleHints()->mouseDoubleClickInterval() : 0));
  connect(safetyResetTimer_, &QTimer::timeout, this, [this] {
    // A press already dealt with has cleared the flag, so a late timeout changes nothing.
    if (!pendingPrimaryPress_) return;
    pendingPrimaryPress_ = false;
    requestedPrimaryModeSet_ = false;
    status_ = QStringLiteral("Playback safety reset");
    emit changed();
  });

  // The probe measures with the audio route's own decoder, so a song the
  // player cannot decode is never given a length.
  connect(durationProbePlayer_, &ZarnMediaDecoder::durationChanged, this, [this](qint64 duration) {
    // Lengths of zero or less, and any length without a probed path, are ignored here. Media that
    // fails is reported as length 0 by the two handlers below.
    if (duration > 0 && !durationProbePath_.isEmpty()) scheduleDurationProbe(duration, 0);
  });
  connect(durationProbePlayer_, &ZarnMediaDecoder::mediaStatusChanged, this,
          [this](ZarnMediaDecoder::MediaStatus status) {
    if (status == ZarnMediaDecoder::InvalidMedia) {
      scheduleDurationProbe(0, 0);
    } else if (status == ZarnMediaDecoder::LoadedMedia && durationProbePlayer_->duration() <= 0) {
      scheduleDurationProbe(0, 100);
    }
  });
  connect(durationProbePlayer_, &ZarnMediaDecoder::errorOccurred, this,
          [this](ZarnMediaDecoder::Error error, const QString&) {
    if (error == ZarnMediaDecoder::NoError) return;
    writeSessionTraceEvent(QStringLiteral("duration.error"), {{QStringLiteral("code"), static_cast<int>(error)}});
    scheduleDurationProbe(0, 0);
  });

  crossfadeAnimation_ = new QVariantAnimation(this);
  // An easing curve may overshoot its end values, so each step is clamped before it is published.
  connect(crossfadeAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    fillerCrossfader_ = zarn_clamp_filler_crossfader(value.toDouble());
    publishPlaybackControlState();
  });
  connect(crossfadeAnimation_, &QVariantAnimation::finished, this, &ZarnQtQuickOperatorState::finishAutomaticTransition);

  // Finds out what was saved before deciding. The saved event is restored only if the setting asks
  // for it, one is available, and it holds something.
  detectSavedEventAtStartup();
  if (automaticallyLoadLastSession_ && recoveryAvailable_ && !savedEventHoldsNothing_) {
    restoreSavedEvent(true);
  } else {
    refreshPublishedState();
  }
  // Armed only now. An autosave during construction could replace the saved event with a state
  // that is only half set up.
  autosaveArmed_ = true;

  refreshRecoveryArchives();

  // Without hosted requests the queue is forced off, even if the loaded settings had it on.
  if (usesHostedRemoteRequests()) {
    if (remoteQueueEnabled_) startRemoteQueue();
  } else {
    remoteQueueEnabled_ = false;
  }

  mediaIndexStatusText_ = QStringLiteral("Library uses the saved cache. Choose Rebuild Library to update it.");

  // Both calls wait for the event loop, so they run on a fully constructed state. The library
  // index is asked for first and the windows 250 ms later.
  QTimer::singleShot(0, this, &ZarnQtQuickOperatorState::loadSavedLibraryIndex);
  QTimer::singleShot(250, this, &ZarnQtQuickOperatorState::openStartupWindows);

  // Stands after the steps that set status text, such as the stale settings notice, so the lock
  // message is the one left showing.
  if (!recoveryWriter_->ownsEventLock()) {
    recoveryProtected_ = true;
    recoveryStatus_ = recoveryWriter_->lockErrorMessage();
    status_ = recoveryStatus_;
    emit recoveryStateChanged();
    publishPlaybackControlState();
  }

  catalogUpload();

  recordPerformanceSample(QStringLiteral("Startup.QtQuickShell"), static_cast<double>(startup.nsecsElapsed()) / 1e6,
                          QStringLiteral("operator state ready"));
}

// The writer is null until the constructor creates it; until then the answer is false.
bool ZarnQtQuickOperatorState::holdsEventLock() const {
  return recoveryWriter_ != nullptr && recoveryWriter_->ownsEventLock();
}

// Needs dataFolder_: while that is empty the result would be a path relative to the working
// directory.
QString ZarnQtQuickOperatorState::eventRecoveryFilePath() const {
  return QDir(dataFolder_).filePath(QStringLiteral("event-recovery.json"));
}

// A test root of /tmp/run gives /tmp/run/cache/keel-fuzzy-index. The path is only composed; no
// folder is created.
QString ZarnQtQuickOperatorState::indexDirectory() const {
  const QString smokeRoot = qEnvironmentVariable("ZARN_UI_SMOKE_DATA_ROOT").trimmed();
  const QString base = !smokeRoot.isEmpty() ? QDir(smokeRoot).filePath(QStringLiteral("cache"))
                                            : QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  return QDir(base).filePath(QStringLiteral("keel-fuzzy-index"));
}

// Qt drops these connections when the screen object is destroyed, so a removed screen needs no
// cleanup.
void ZarnQtQuickOperatorState::watchScreen(QScreen* screen) {
  if (screen == nullptr) return;
  const auto announce = [this] {
    if (!shuttingDown_.load()) emit changed();
  };
  connect(screen, &QScreen::availableGeometryChanged, this, announce);
  connect(screen, &QScreen::geometryChanged, this, announce);
  connect(screen, &QScreen::logicalDotsPerInchChanged, this, announce);
}

// Installing the same filter again moves it instead of adding it twice, so a window may pass here
// each time it gains focus.
void ZarnQtQuickOperatorState::installFilterOnWindow(QWindow* window) {
  if (window != nullptr) window->installEventFilter(this);
}

// Replaces the caller's list with the route's current levels. The levels go to the effects only
// for the route that feeds the beat, and only while a song is playing.
void ZarnQtQuickOperatorState::copyMeterLevels(ZarnQtQuickAudioProcessor* processor, QVariantList& levels,
                                               bool feedsBeat) {
  levels = processor->meterLevels();
  if (feedsBeat && playbackStatus_ == QLatin1String("playing")) feedEffectsBeat(levels);
  // A burst of updates from three routes gives one notification per pass.
  if (!meterNotifyTimer_->isActive()) meterNotifyTimer_->start();
}

void ZarnQtQuickOperatorState::runAutosaveStep() {
  if (!autosaveArmed_ || recoveryProtected_) return;
  // saveEventRecovery takes no argument, so this flag is what marks the save as automatic while it
  // runs. It must be lowered again afterwards, or a later manual save would look like an autosave.
  autosaving_ = true;
  saveEventRecovery();
  autosaving_ = false;
}


}  // namespace zarn::qtquick
