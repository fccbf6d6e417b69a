// The operator state's settings: the start-up read of the native store
// into the records and back into the properties, the portable document
// applied over them, and the save cycle that writes every record to the
// native store (a key only when it changed) and rebuilds the document.
#include "state/zarn_qt_quick_operator_state.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <algorithm>

#include "appearance/appearance_options.h"
#include "settings/embedded_lyric_choices.h"
#include "settings/portable_members.h"
#include "settings/settings_store.h"

namespace zarn::qtquick {
namespace {

// Moves the settings between the state's members, the native store and the portable document. For
// each group a capture method copies members into a record and an apply method copies a record
// back; readers take the captured record as their base, and writers take it as their source.
// Loading and importing therefore run capture, read, apply, while saving runs capture, write.
// Saving can be immediate or delayed through a timer, and both end in saveSettings, which writes
// the native store before the portable document.
constexpr int kAutoQueueModes = 3;
// The highest index allowed, so panes run from 0 to 16, whereas the constant above is a count and
// its modes run from 0 to 2.
constexpr int kLastSettingsPane = 16;

int screenCount() {
  // Without a GUI application, or before any application object exists, the cast gives null and
  // the count is 0, so settings can still be read in a process that has no screens.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return 0;
  return static_cast<int>(QGuiApplication::screens().size());
}

AppearanceOptionIds appearanceOptionIds() {
  // Filled by position, so the order here must match the order of the fields in
  // AppearanceOptionIds.
  return AppearanceOptionIds{themePresetIds(), skinPresetIds(), chromePresetIds(), chromeTrimIds(),
                             chromeTextureIds()};
}

}  // namespace

// ---- Records ----

AppearanceSettings ZarnQtQuickOperatorState::captureAppearanceSettings() const {
  // The record serves both as the source of a save and as the base handed to the readers. A field
  // left out here would carry the record's own default into both, and applyAppearanceSettings
  // could then overwrite the live value with it. A new setting therefore needs a line in the
  // capture and in the apply method.
  AppearanceSettings settings;
  settings.profileName = profileName_;
  settings.appearanceMode = appearanceMode_;
  settings.animationMode = animationMode_;
  settings.accentColor = accentColor_;
  settings.skinPreset = skinPreset_;
  // An empty base preset leaves as "default", so neither the store writer nor the portable writer
  // is handed an empty name from here. The apply method has no such substitute and takes the name
  // as given.
  settings.themeBasePreset = themeBasePreset_.isEmpty() ? QStringLiteral("default") : themeBasePreset_;
  settings.customSkinColors = customSkinColors_;
  settings.chromePreset = chromePreset_;
  settings.chromeTrim = chromeTrim_;
  settings.chromeTexture = chromeTexture_;
  settings.chromeThickness = chromeThickness_;
  settings.chromeShading = chromeShading_;
  settings.themeEffects = themeEffects_;
  settings.themeComponentMetrics = themeComponentMetrics_;
  settings.showChromeUponHover = showChromeUponHover_;
  return settings;
}

void ZarnQtQuickOperatorState::applyAppearanceSettings(const AppearanceSettings& settings) {
  // A plain copy with no range check and no signal: values are expected to have been through a
  // reader, and the caller refreshes whatever is derived from them.
  profileName_ = settings.profileName;
  appearanceMode_ = settings.appearanceMode;
  animationMode_ = settings.animationMode;
  accentColor_ = settings.accentColor;
  skinPreset_ = settings.skinPreset;
  themeBasePreset_ = settings.themeBasePreset;
  customSkinColors_ = settings.customSkinColors;
  chromePreset_ = settings.chromePreset;
  chromeTrim_ = settings.chromeTrim;
  chromeTexture_ = settings.chromeTexture;
  chromeThickness_ = settings.chromeThickness;
  chromeShading_ = settings.chromeShading;
  themeEffects_ = settings.themeEffects;
  themeComponentMetrics_ = settings.themeComponentMetrics;
  showChromeUponHover_ = settings.showChromeUponHover;
}

InterfaceSettings ZarnQtQuickOperatorState::captureInterfaceSettings() const {
  // One record feeds two sections of the portable document, application and interface, as well as
  // the native store.
  InterfaceSettings settings;
  settings.fontSize = applicationFontSize_;
  settings.panelControlFontSize = interfacePanelControlFontSize_;
  settings.compactControlFontSize = interfaceCompactControlFontSize_;
  settings.controlHeight = interfaceControlHeight_;
  settings.controlWidthScale = interfaceControlWidthScale_;
  settings.windowOpenMode = operatorWindowOpenMode_;
  settings.dialogScreenIndex = dialogScreenIndex_;
  settings.startupOpenWindows = startupOpenWindows_;
  settings.settingsPaneIndex = settingsPaneIndex_;
  settings.commandLabelMode = commandLabelMode_;
  settings.toolbarCommandLabelMode = toolbarCommandLabelMode_;
  settings.singerCommandLabelMode = singerCommandLabelMode_;
  settings.playbackCommandLabelMode = playbackCommandLabelMode_;
  settings.fillerCommandLabelMode = fillerCommandLabelMode_;
  settings.libraryCommandLabelMode = libraryCommandLabelMode_;
  settings.singerSongCountMode = singerSongCountMode_;
  return settings;
}

void ZarnQtQuickOperatorState::applyInterfaceSettings(const InterfaceSettings& settings) {
  // Nothing is normalised here. The setters for the window mode and the pane index below check
  // their own input, because it does not pass through a reader.
  applicationFontSize_ = settings.fontSize;
  interfacePanelControlFontSize_ = settings.panelControlFontSize;
  interfaceCompactControlFontSize_ = settings.compactControlFontSize;
  interfaceControlHeight_ = settings.controlHeight;
  interfaceControlWidthScale_ = settings.controlWidthScale;
  operatorWindowOpenMode_ = settings.windowOpenMode;
  dialogScreenIndex_ = settings.dialogScreenIndex;
  startupOpenWindows_ = settings.startupOpenWindows;
  settingsPaneIndex_ = settings.settingsPaneIndex;
  commandLabelMode_ = settings.commandLabelMode;
  toolbarCommandLabelMode_ = settings.toolbarCommandLabelMode;
  singerCommandLabelMode_ = settings.singerCommandLabelMode;
  playbackCommandLabelMode_ = settings.playbackCommandLabelMode;
  fillerCommandLabelMode_ = settings.fillerCommandLabelMode;
  libraryCommandLabelMode_ = settings.libraryCommandLabelMode;
  singerSongCountMode_ = settings.singerSongCountMode;
}

GeneralSettings ZarnQtQuickOperatorState::captureGeneralSettings() const {
  // This record gathers what the portable document spreads over several sections, such as search,
  // diagnostics and statistics. The shell layout also saves through it, so a change of one panel
  // hands all of these values to the writer.
  GeneralSettings settings;
  settings.mainSingerColumnFraction = mainSingerColumnFraction_;
  settings.mainQueueColumnFraction = mainQueueColumnFraction_;
  settings.ruzazidPanelCollapsed = ruzazidPanelCollapsed_;
  settings.fillerPanelCollapsed = fillerPanelCollapsed_;
  settings.utilityPanelCollapsed = utilityPanelCollapsed_;
  settings.fullRefreshAtStartup = fullMediaRefreshAtStartup_;
  settings.skipStartupMediaIndex = skipStartupMediaIndex_;
  settings.diagnosticsEnabled = diagnosticsEnabled_;
  settings.crashDumpsEnabled = diagnosticCrashDumpsEnabled_;
  settings.capabilitiesAtStartup = diagnosticCapabilitiesAtStartup_;
  settings.debuggingMode = debuggingMode_;
  settings.adminPasswordHash = adminPasswordHash_;
  settings.commonSearchCacheWordLimit = commonSearchCacheWordLimit_;
  settings.showAreaLabels = showAreaLabels_;
  settings.functionKeyHotbarVisibleAtStartup = functionKeyHotbarVisibleAtStartup_;
  settings.automaticallyLoadLastSession = automaticallyLoadLastSession_;
  settings.saveSessionOnQuit = saveSessionOnQuit_;
  settings.persistenceEnabled = statisticsPersistenceEnabled_;
  settings.saveSingers = statisticsSaveSingers_;
  settings.saveSongs = statisticsSaveSongs_;
  settings.saveArtists = statisticsSaveArtists_;
  settings.snapshotLimit = statisticsSnapshotLimit_;
  return settings;
}

void ZarnQtQuickOperatorState::applyGeneralSettings(const GeneralSettings& settings) {
  mainSingerColumnFraction_ = settings.mainSingerColumnFraction;
  mainQueueColumnFraction_ = settings.mainQueueColumnFraction;
  ruzazidPanelCollapsed_ = settings.ruzazidPanelCollapsed;
  fillerPanelCollapsed_ = settings.fillerPanelCollapsed;
  utilityPanelCollapsed_ = settings.utilityPanelCollapsed;
  fullMediaRefreshAtStartup_ = settings.fullRefreshAtStartup;
  skipStartupMediaIndex_ = settings.skipStartupMediaIndex;
  diagnosticsEnabled_ = settings.diagnosticsEnabled;
  diagnosticCrashDumpsEnabled_ = settings.crashDumpsEnabled;
  diagnosticCapabilitiesAtStartup_ = settings.capabilitiesAtStartup;
  debuggingMode_ = settings.debuggingMode;
  adminPasswordHash_ = settings.adminPasswordHash;
  // Derived from the hash rather than stored: an empty hash means that no password is set. It is
  // worked out again here so that the flag cannot lag behind a newly loaded hash.
  auditAdminPasswordSet_ = !adminPasswordHash_.isEmpty();
  commonSearchCacheWordLimit_ = settings.commonSearchCacheWordLimit;
  showAreaLabels_ = settings.showAreaLabels;
  // The native store at start-up and the portable document both set the
  // bar's visibility with its start-up value; toggling it is the operator's.
  functionKeyHotbarVisibleAtStartup_ = settings.functionKeyHotbarVisibleAtStartup;
  functionKeyHotbarVisible_ = settings.functionKeyHotbarVisibleAtStartup;
  automaticallyLoadLastSession_ = settings.automaticallyLoadLastSession;
  saveSessionOnQuit_ = settings.saveSessionOnQuit;
  statisticsPersistenceEnabled_ = settings.persistenceEnabled;
  statisticsSaveSingers_ = settings.saveSingers;
  statisticsSaveSongs_ = settings.saveSongs;
  statisticsSaveArtists_ = settings.saveArtists;
  statisticsSnapshotLimit_ = settings.snapshotLimit;
}

MediaFolderSettings ZarnQtQuickOperatorState::captureMediaFolderSettings() const {
  // Filled by position: the main folder, then the list of folders, then the active ones.
  return MediaFolderSettings{mediaFolder_, mediaFolders_, activeMediaFolders_};
}

void ZarnQtQuickOperatorState::applyMediaFolderSettings(const MediaFolderSettings& settings) {
  mediaFolder_ = settings.mediaFolder;
  mediaFolders_ = settings.folders;
  activeMediaFolders_ = settings.activeFolders;
}

// ---- Start-up read ----

void ZarnQtQuickOperatorState::loadSettings() {
  // Opened by the application's organisation and application names, which must be set before this
  // call or the values are looked up elsewhere. It is const because this pass only reads.
  const QSettings store;
  // Counted once, so the audience and interface readers judge their screen numbers against the
  // same figure.
  const int screens = screenCount();

  // The member's present value is the fallback, so its initial value acts as the default when the
  // key is absent.
  startRemoteRequestsAutomatically_ =
      storedBool(store, QStringLiteral("remoteQueue/startAutomatically"), startRemoteRequestsAutomatically_);
  automaticallyClearRemoteQueue_ =
      storedBool(store, QStringLiteral("remoteQueue/automaticallyClear"), automaticallyClearRemoteQueue_);
  const int autoQueueMode = storedInt(store, QStringLiteral("remoteQueue/autoQueueMode"), 0);
  // A number outside the known modes goes back to 0 instead of to the nearest one: a stored 2 is
  // kept, while 3 and -1 both become 0.
  remoteRequestAutoQueueMode_ = autoQueueMode >= 0 && autoQueueMode < kAutoQueueModes ? autoQueueMode : 0;
  // Unlike the switches above, the two deck locks fall back to a fixed false and not to the
  // member's present value.
  fillerDeckAEqualizerLocked_ = storedBool(store, QStringLiteral("equalizer/musicDeckALocked"), false);
  fillerDeckBEqualizerLocked_ = storedBool(store, QStringLiteral("equalizer/musicDeckBLocked"), false);

  // The current snapshot goes in as the base and a whole record comes back, so applying it
  // replaces the full group at once.
  applyAudienceSettings(readAudienceSettings(store, audienceSettingsSnapshot(), screens));
  recording_->loadSettings(store);
  applyInterfaceSettings(readInterfaceSettings(store, captureInterfaceSettings(), screens));
  applyGeneralSettings(readGeneralSettings(store, captureGeneralSettings()));
  applyAppearanceSettings(readAppearanceSettings(store, captureAppearanceSettings(), appearanceOptionIds(),
                                                 themePresetSkinColors(QStringLiteral("default"))));
  // Has to follow the appearance record, because it works from the members that were just
  // replaced; called earlier it would see the previous skin and theme.
  refreshEffectiveSkinColors();
  applyMediaFolderSettings(readMediaFolderSettings(store, captureMediaFolderSettings()));
  loadPlaybackAndRemoteSettings(store);
  loadHotkeySettings(store);
}

// ---- Portable document ----

void ZarnQtQuickOperatorState::applyPortableSettingsSections(const ZarnPortableSettingsSections& sections,
                                                             const QJsonObject& root, const QString& platformKey) {
  // The same path check goes to the media, recording and audience readers, so one rule decides
  // about paths in all of them.
  const PortablePathCheck pathCheck = isPortableAbsolutePath;
  importPortableLyricSelections(root);
  // The base is the captured live state, not a set of defaults, so a document is laid over the
  // present settings.
  applyMediaFolderSettings(
      readMediaFolderPortableSection(sections.media, platformKey, captureMediaFolderSettings(), pathCheck));
  // Takes the root instead of one section, since the interface record is written out under both
  // application and interface.
  applyInterfaceSettings(readInterfacePortableSections(root, captureInterfaceSettings(), screenCount()));
  applyGeneralSettings(readGeneralPortableSections(sections.application, sections.media, sections.search,
                                                   sections.diagnostics, sections.statistics,
                                                   captureGeneralSettings()));
  // Passes the colour lookup itself, where the start-up read passes the colours of the default
  // theme, so this reader can ask for a preset by name.
  applyAppearanceSettings(readAppearancePortableSection(sections.appearance, captureAppearanceSettings(),
                                                        appearanceOptionIds(), themePresetSkinColors));
  refreshEffectiveSkinColors();
  recording_->applySettingsObject(sections.recording, platformKey, pathCheck);
  applyPortableAudienceSettings(
      audienceSettingsFromJson(sections.audience, platformKey, audienceSettingsSnapshot(), pathCheck));
  applyPortablePlaybackAndRemoteSections(sections, platformKey);
}

QJsonObject ZarnQtQuickOperatorState::buildPortableSettingsDocument(const QSettings* store) const {
  const QString platformKey = QString::fromLatin1(kPortablePlatformKey);
  const PortablePathCheck pathCheck = isPortableAbsolutePath;
  // Captured once and used for several sections, so the parts written from one record cannot
  // disagree with each other.
  const InterfaceSettings interface = captureInterfaceSettings();
  const GeneralSettings general = captureGeneralSettings();
  PortableSectionObjects sections;
  sections.media = writeMediaFolderPortableSection(captureMediaFolderSettings(), platformKey, pathCheck);
  sections.application = writeApplicationPortableSection(interface);
  sections.interface = writeInterfacePortableSection(interface);
  sections.appearance = writeAppearancePortableSection(captureAppearanceSettings());
  sections.statistics = writeStatisticsPortableSection(general);
  sections.search = writeSearchPortableSection(general);
  sections.recording = recording_->settingsObject(platformKey);
  sections.diagnostics = writeDiagnosticsPortableSection(general);
  sections.audience = audienceSettingsToJson(audienceSettingsSnapshot(), platformKey);
  // Adds its parts to the same sections object, so it must run before the document is put together
  // from that object on the next line.
  addPortablePlaybackAndRemoteSections(sections, platformKey);
  QJsonObject document = writePortableSettingsDocument(sections, general);
  // The lyric selections have no member in the state and come straight from the native store. A
  // caller with an open store passes it in; with null, a temporary QSettings is opened for this
  // one read. They sit at the top level of the document, beside the sections.
  document.insert(QStringLiteral("lyricSelections"), store != nullptr ? exportLyricSelections(*store)
                                                                      : exportLyricSelections(QSettings()));
  return document;
}

// ---- Setters that share the readers' normalisations ----

void ZarnQtQuickOperatorState::setOperatorWindowOpenMode(const QString& value) {
  // Normalised first, so a value that comes out as the current mode causes no save and no signal.
  const QString mode = normalizeWindowOpenMode(value);
  if (operatorWindowOpenMode_ == mode) return;
  operatorWindowOpenMode_ = mode;
  // Only "fullscreen" gets its own message; every other normalised mode is reported as maximized.
  status_ = mode == QLatin1String("fullscreen") ? QStringLiteral("Zarn will open fullscreen")
                                                : QStringLiteral("Zarn will open maximized");
  scheduleSettingsSave(false);
  emit operatorWindowOpenModeChanged();
  emit changed();
}

void ZarnQtQuickOperatorState::setSettingsPaneIndex(int value) {
  // Out-of-range requests go to the nearest end: 20 becomes 16 and -1 becomes 0. If that is
  // already the current pane, nothing is saved.
  const int pane = std::clamp(value, 0, kLastSettingsPane);
  if (settingsPaneIndex_ == pane) return;
  settingsPaneIndex_ = pane;
  scheduleSettingsSave(false);
  emit changed();
}

// ---- Save cycle ----

void ZarnQtQuickOperatorState::scheduleSettingsSave(bool debounced) {
  // Starting a running timer begins its wait again, so a burst of changes, such as a dragged
  // slider, leads to one save after the last of them. Callers that pass false write at once.
  if (debounced && settingsSaveTimer_ != nullptr) {
    settingsSaveTimer_->start();
  } else {
    saveSettings(false);
  }
}

void ZarnQtQuickOperatorState::flushControlSettings() {
  // Acts only when a delayed save is waiting, so calling it with nothing pending does not write
  // the settings again.
  if (settingsSaveTimer_->isActive()) {
    settingsSaveTimer_->stop();
    saveSettings(false);
  }
  // The equalizer has a timer of its own, which the general save does not stop, so its waiting
  // changes need a separate flush.
  if (equalizerSaveTimer_ != nullptr && equalizerSaveTimer_->isActive()) flushEqualizerSave();
}

bool ZarnQtQuickOperatorState::saveSettings(bool synchronous) {
  // This save writes the current value of every record, including whatever a delayed save was
  // waiting for, so the waiting one is dropped.
  settingsSaveTimer_->stop();
  QSettings store;
  writeAudienceSettings(store, audienceSettingsSnapshot());
  // These two keys are written here, apart from the audience writer, and compared first so that
  // unchanged values leave the store alone.
  writeSettingIfChanged(store, QStringLiteral("application/audienceLanguage"), audienceLanguage_);
  writeSettingIfChanged(store, QStringLiteral("application/audienceSingerNameFormat"), audienceSingerNameFormat_);
  recording_->saveSettings(store);
  writeInterfaceSettings(store, captureInterfaceSettings());
  writeGeneralSettings(store, captureGeneralSettings());
  writeAppearanceSettings(store, captureAppearanceSettings());
  // The marker below is set only after the security store reports success, so a failure never
  // leaves the native store claiming that it was initialised. The remaining settings are still
  // written in that case.
  const bool securityStoreSaved = saveProfileSecurityStore();
  if (securityStoreSaved) writeSettingIfChanged(store, QStringLiteral("profiles/securityStoreInitialized"), true);
  writeMediaFolderSettings(store, captureMediaFolderSettings());
  savePlaybackAndRemoteSettings(store);
  writeHotkeySettings(store);

  bool saved;
  if (applyingPortableSettings_) {
    // The document being applied is the source; writing it back now would
    // only count for a queued save.
    saved = !synchronous;
  } else {
    // Runs after the writers above, so the store passed along already holds this cycle's values.
    saved = savePortableSettings(synchronous, &store);
  }
  // A failed security store turns the result false even when everything else was saved.
  saved = saved && securityStoreSaved;
  if (synchronous) {
    // QSettings may hold writes back and report a failure only when it syncs, so the status is
    // read after sync() and not before. A save that is not synchronous leaves this to Qt, and its
    // true result does not prove that the data reached the disk.
    store.sync();
    saved = saved && store.status() == QSettings::NoError;
  }
  return saved;
}

}  // namespace zarn::qtquick
