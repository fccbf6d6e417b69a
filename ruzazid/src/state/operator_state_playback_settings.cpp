// The operator state's playback, background music, remote, event, profile
// and lyric-choice records: each captured from the live values and applied
// back, read at start-up, applied from the portable document and written by
// the save cycle.
#include "audio/equalizer_gains.h"
#include "state/zarn_qt_quick_operator_state.h"

#include <QJsonArray>
#include <QSet>
#include <QSettings>
#include <QSignalBlocker>

#include <algorithm>

#include "music/filler_playlists.h"
#include "settings/embedded_lyric_choices.h"
#include "settings/event_singer_states.h"
#include "settings/portable_members.h"
#include "settings/settings_store.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {
// Moves settings between live members and plain records, which free functions read from and write
// to the native store and the portable document. Loading hands each reader the currently captured
// record along with the source, then applies what comes back; saving captures and writes. The
// apply methods mostly assign members and emit no change signal here, so callers must refresh
// audio, remote service and views themselves. Background music lives twice, in filler_ and in
// separate members, and both deck equalizers also travel in the playback record, which makes the
// order of applying matter.
PlaybackSettings ZarnQtQuickOperatorState::capturePlaybackSettings() const {
  PlaybackSettings s;
  s.playbackTempo = playbackTempo_;
  s.playbackKeySemitones = playbackKeySemitones_;
  s.appVolume = appVolume_;
  s.soundboardVolume = soundboardVolume_;
  s.musicVolume = musicVolume_;
  // Until a record has been applied, the start-up volume follows the music volume. With
  // musicVolume_ at 70 and nothing held, 70 is captured; once applied it is held, and moving the
  // music volume to 40 still captures 70.
  s.masterVolumeAtStartup = masterVolumeAtStartupHeld_ ? masterVolumeAtStartup_ : musicVolume_;
  s.audioOutputDeviceId = audioOutputDeviceId_;
  s.jogSeconds = jogSeconds_;
  s.ruzazidSkipSeconds = ruzazidSkipSeconds_;
  s.gapKillerEnabled = gapKillerEnabled_;
  s.gapKillerKeepSeconds = gapKillerKeepSeconds_;
  s.showRemainingTime = showRemainingTime_;
  s.startStopProtection = startStopProtection_;
  s.overrideStatusColors = overrideStatusColors_;
  s.playbackCautionColor = playbackCautionColor_;
  s.playbackGoColor = playbackGoColor_;
  s.playbackNoGoColor = playbackNoGoColor_;
  s.playbackHotColor = playbackHotColor_;
  s.quitProtectionEnabled = quitProtectionEnabled_;
  s.showProfileChooserAtStartup = showProfileChooserAtStartup_;
  s.moveSingerToBottomWhenLive = moveSingerToBottomWhenLive_;
  s.singerRotationInsertMode = singerRotationInsertMode_;
  s.queueRemovesLoadedSongs = queueRemovesLoadedSongs_;
  s.safetyMode = safetyMode_;
  s.autoOpenSongPickerAfterSingerAdd = autoOpenSongPickerAfterSingerAdd_;
  s.closeSongPickerAfterQueue = closeSongPickerAfterQueue_;
  s.titleCaseSingerNames = titleCaseSingerNames_;
  s.crossfadeEnabled = crossfadeEnabled_;
  s.introFadeSeconds = introFadeSeconds_;
  s.outroFadeSeconds = outroFadeSeconds_;
  s.equalizerProfilesPersist = equalizerProfilesPersist_;
  s.equalizerResetOnProfileChange = equalizerResetOnProfileChange_;
  s.equalizerBandsLocked = equalizerBandsLocked_;
  // The live gains are variant lists, while the records hold them in the equalizer's own gain
  // type; applyPlaybackSettings converts them back.
  s.equalizerGains = gainsFromVariants(equalizerGains_);
  s.fillerDeckAEqualizerGains = gainsFromVariants(fillerDeckAEqualizerGains_);
  s.fillerDeckBEqualizerGains = gainsFromVariants(fillerDeckBEqualizerGains_);
  return s;
}

// Sets values only: nothing here reaches the audio processors. pollPortableSettings, for one,
// pushes the equalizer and effects after the reload.
void ZarnQtQuickOperatorState::applyPlaybackSettings(const PlaybackSettings& s) {
  playbackTempo_ = s.playbackTempo;
  playbackKeySemitones_ = s.playbackKeySemitones;
  appVolume_ = s.appVolume;
  soundboardVolume_ = s.soundboardVolume;
  musicVolume_ = s.musicVolume;
  masterVolumeAtStartup_ = s.masterVolumeAtStartup;
  // From here on capturePlaybackSettings reports the applied start-up volume instead of the
  // current music volume.
  masterVolumeAtStartupHeld_ = true;
  audioOutputDeviceId_ = s.audioOutputDeviceId;
  jogSeconds_ = s.jogSeconds;
  ruzazidSkipSeconds_ = s.ruzazidSkipSeconds;
  gapKillerEnabled_ = s.gapKillerEnabled;
  gapKillerKeepSeconds_ = s.gapKillerKeepSeconds;
  showRemainingTime_ = s.showRemainingTime;
  startStopProtection_ = s.startStopProtection;
  overrideStatusColors_ = s.overrideStatusColors;
  playbackCautionColor_ = s.playbackCautionColor;
  playbackGoColor_ = s.playbackGoColor;
  playbackNoGoColor_ = s.playbackNoGoColor;
  playbackHotColor_ = s.playbackHotColor;
  quitProtectionEnabled_ = s.quitProtectionEnabled;
  showProfileChooserAtStartup_ = s.showProfileChooserAtStartup;
  moveSingerToBottomWhenLive_ = s.moveSingerToBottomWhenLive;
  singerRotationInsertMode_ = s.singerRotationInsertMode;
  queueRemovesLoadedSongs_ = s.queueRemovesLoadedSongs;
  safetyMode_ = s.safetyMode;
  autoOpenSongPickerAfterSingerAdd_ = s.autoOpenSongPickerAfterSingerAdd;
  closeSongPickerAfterQueue_ = s.closeSongPickerAfterQueue;
  titleCaseSingerNames_ = s.titleCaseSingerNames;
  crossfadeEnabled_ = s.crossfadeEnabled;
  introFadeSeconds_ = s.introFadeSeconds;
  outroFadeSeconds_ = s.outroFadeSeconds;
  equalizerProfilesPersist_ = s.equalizerProfilesPersist;
  equalizerResetOnProfileChange_ = s.equalizerResetOnProfileChange;
  equalizerBandsLocked_ = s.equalizerBandsLocked;
  equalizerGains_ = variantsFromGains(s.equalizerGains);
  fillerDeckAEqualizerGains_ = variantsFromGains(s.fillerDeckAEqualizerGains);
  fillerDeckBEqualizerGains_ = variantsFromGains(s.fillerDeckBEqualizerGains);
  // The deck gains are kept in filler_ as well, so both copies are set here; otherwise filler_
  // would keep the previous curve until a filler record is applied.
  filler_.deckA.equalizerGains = s.fillerDeckAEqualizerGains;
  filler_.deckB.equalizerGains = s.fillerDeckBEqualizerGains;
}

// Draws on both copies of the filler state: tracks, consumed tracks, playlists and the index come
// from filler_, the remaining values from the separate members. A change made to only the other
// copy is not captured, so code that alters one must bring the other along before a save.
FillerSettings ZarnQtQuickOperatorState::captureFillerSettings() const {
  FillerSettings s;
  s.tracks = filler_.tracks;
  s.deckAConsumedTracks = filler_.consumedA;
  s.deckBConsumedTracks = filler_.consumedB;
  s.playlistName = filler_.playlistName;
  s.playlists = filler_.playlists;
  // Only deck A's position is recorded; deck B's index is neither captured here nor restored by
  // applyFillerSettings.
  s.currentIndex = filler_.deckA.index;
  s.volume = fillerVolume_;
  s.crossfader = fillerCrossfader_;
  s.mode = fillerMode_;
  s.deckMode = fillerDeckMode_;
  s.shuffle = fillerShuffle_;
  s.deckAGain = fillerDeckAGain_;
  s.deckBGain = fillerDeckBGain_;
  s.fadeInSeconds = fillerFadeInSeconds_;
  s.fadeOutSeconds = fillerFadeOutSeconds_;
  s.autoTransitionSeconds = fillerAutoTransitionSeconds_;
  s.autoTransitionEnabled = fillerAutoTransitionEnabled_;
  s.deckAAutoFadeEnabled = fillerDeckAAutoFadeEnabled_;
  s.deckBAutoFadeEnabled = fillerDeckBAutoFadeEnabled_;
  s.trackBehavior = fillerTrackBehavior_;
  s.crossfaderCurve = fillerCrossfaderCurve_;
  s.showDeckEqualizer = showFillerDeckEqualizer_;
  s.deckAEqualizerVisible = fillerDeckAEqualizerVisible_;
  s.deckBEqualizerVisible = fillerDeckBEqualizerVisible_;
  s.deckAEqualizerGains = gainsFromVariants(fillerDeckAEqualizerGains_);
  s.deckBEqualizerGains = gainsFromVariants(fillerDeckBEqualizerGains_);
  s.unshuffledPlaylists = filler_.unshuffledPlaylists;
  s.autoplayStartsOnDeckB = fillerAutoplayStartsOnDeckB_;
  s.singlePlaylist = fillerSinglePlaylist_;
  return s;
}

// Writes the record into filler_ first and then into the separate members, so that the two copies
// agree. A field added to FillerSettings needs a line in both halves as well as in
// captureFillerSettings, or it is lost on the next save.
void ZarnQtQuickOperatorState::applyFillerSettings(const FillerSettings& s) {
  filler_.tracks = s.tracks;
  filler_.consumedA = s.deckAConsumedTracks;
  filler_.consumedB = s.deckBConsumedTracks;
  filler_.playlistName = s.playlistName;
  filler_.playlists = s.playlists;
  filler_.unshuffledPlaylists = s.unshuffledPlaylists;
  filler_.deckA.index = s.currentIndex;
  filler_.volume = s.volume;
  filler_.crossfader = s.crossfader;
  filler_.mode = s.mode;
  filler_.deckMode = s.deckMode;
  filler_.shuffle = s.shuffle;
  filler_.deckA.gain = s.deckAGain;
  filler_.deckB.gain = s.deckBGain;
  filler_.fadeInSeconds = s.fadeInSeconds;
  filler_.fadeOutSeconds = s.fadeOutSeconds;
  filler_.autoTransitionSeconds = s.autoTransitionSeconds;
  filler_.autoTransitionEnabled = s.autoTransitionEnabled;
  filler_.deckA.autoFadeEnabled = s.deckAAutoFadeEnabled;
  filler_.deckB.autoFadeEnabled = s.deckBAutoFadeEnabled;
  filler_.trackBehavior = s.trackBehavior;
  filler_.crossfaderCurve = s.crossfaderCurve;
  filler_.showDeckEqualizer = s.showDeckEqualizer;
  filler_.deckA.equalizerVisible = s.deckAEqualizerVisible;
  filler_.deckB.equalizerVisible = s.deckBEqualizerVisible;
  filler_.deckA.equalizerGains = s.deckAEqualizerGains;
  filler_.deckB.equalizerGains = s.deckBEqualizerGains;
  filler_.autoplayStartsOnDeckB = s.autoplayStartsOnDeckB;
  filler_.singlePlaylist = s.singlePlaylist;

  fillerTracks_ = s.tracks;
  fillerPlaylistName_ = s.playlistName;
  // Derived from the playlists rather than stored, so the list of names cannot disagree with them
  // after a load.
  fillerPlaylistNames_ = sortedFillerPlaylistNames(s.playlists);
  fillerDeckAIndex_ = s.currentIndex;
  fillerVolume_ = s.volume;
  fillerCrossfader_ = s.crossfader;
  fillerMode_ = s.mode;
  // Also derived: the mode "off" gives false and any other text, even an empty one, gives true.
  // The record carries the mode alone.
  fillerEnabled_ = s.mode != QLatin1String("off");
  fillerDeckMode_ = s.deckMode;
  fillerShuffle_ = s.shuffle;
  fillerDeckAGain_ = s.deckAGain;
  fillerDeckBGain_ = s.deckBGain;
  fillerFadeInSeconds_ = s.fadeInSeconds;
  fillerFadeOutSeconds_ = s.fadeOutSeconds;
  fillerAutoTransitionSeconds_ = s.autoTransitionSeconds;
  fillerAutoTransitionEnabled_ = s.autoTransitionEnabled;
  fillerDeckAAutoFadeEnabled_ = s.deckAAutoFadeEnabled;
  fillerDeckBAutoFadeEnabled_ = s.deckBAutoFadeEnabled;
  fillerTrackBehavior_ = s.trackBehavior;
  fillerCrossfaderCurve_ = s.crossfaderCurve;
  showFillerDeckEqualizer_ = s.showDeckEqualizer;
  fillerDeckAEqualizerVisible_ = s.deckAEqualizerVisible;
  fillerDeckBEqualizerVisible_ = s.deckBEqualizerVisible;
  fillerDeckAEqualizerGains_ = variantsFromGains(s.deckAEqualizerGains);
  fillerDeckBEqualizerGains_ = variantsFromGains(s.deckBEqualizerGains);
  fillerAutoplayStartsOnDeckB_ = s.autoplayStartsOnDeckB;
  fillerSinglePlaylist_ = s.singlePlaylist;
  // Called last, when both copies already hold the new record.
  syncFillerMembers();
}

RemoteSettings ZarnQtQuickOperatorState::captureRemoteSettings() const {
  // The values are given by position, so their order must match RemoteSettings. remoteAccess_ is
  // used without a null check here and in applyRemoteSettings, so it has to exist before settings
  // are loaded or saved.
  return RemoteSettings{remoteQueueEnabled_, remoteQueuePort_, remoteAccess_->settingsObject()};
}

// Stores the enabled flag and the port but neither starts nor stops the service.
// pollPortableSettings compares both with their earlier values to decide that.
void ZarnQtQuickOperatorState::applyRemoteSettings(const RemoteSettings& settings) {
  remoteQueueEnabled_ = settings.remoteQueueEnabled;
  remoteQueuePort_ = settings.remoteQueuePort;
  // The access object saves on its change signal; in the middle of a read
  // that save would write the records not read yet over the stored ones.
  const QSignalBlocker quiet(remoteAccess_);
  // The signal blocker lasts until the end of this method, so the access object's signals are held
  // back for exactly this call.
  remoteAccess_->applySettingsObject(settings.access);
}

ProfileSelectionSettings ZarnQtQuickOperatorState::captureProfileSelectionSettings() const {
  // Given by position: profile id, venue id, venue name, then shared repositories. Swapping two of
  // the strings would still compile.
  return ProfileSelectionSettings{selectedDJProfileId_, selectedVenueId_, activeDJVenueName_,
                                  sharedVenueRepositories_};
}

// ---- Start-up, portable document, save ----

void ZarnQtQuickOperatorState::loadPlaybackAndRemoteSettings(const QSettings& store) {
  // Playback goes before filler because both set the deck equalizer gains and the later one wins.
  // captureFillerSettings runs after the playback record is applied, so the filler reader is
  // handed the gains that record brought.
  applyPlaybackSettings(readPlaybackSettings(store, capturePlaybackSettings()));
  applyFillerSettings(readFillerSettings(store, captureFillerSettings()));
  applyRemoteSettings(readRemoteSettings(store, captureRemoteSettings()));
  // Singer ids start again with every event: a stored state counts only
  // for a singer the core holds, never for a new singer who happens to get
  // an old id. The restored event brings its own states.
  singerStates_ = readEventSingerStates(store);
  // Needs the core's singer list as it stands now; with no singers in the core, every stored state
  // is dropped.
  dropSingerStatesWithoutSingers();

  const DjProfileStoreSettings profiles = readDjProfileStoreSettings(store, djProfiles_);
  djProfiles_ = profiles.items;
  legacyProfilePasswordRecords_ = profiles.legacyPasswordRecords;
  // Without the security store no profile is kept in memory and the selection falls back to
  // "default" with no venue. The early return also keeps the store from being marked as
  // initialized and leaves the stored selection unread; the shared venue repositories keep their
  // present value.
  if (profileSecurityStoreUnavailable_) {
    djProfiles_ = QJsonArray();
    selectedDJProfileId_ = QStringLiteral("default");
    selectedVenueId_.clear();
    activeDJVenueName_.clear();
    return;
  }
  // Old password records count as a reason to mark the store even when the mark is already there.
  if (!readProfileSecurityStoreInitialized(store) || !legacyProfilePasswordRecords_.isEmpty()) {
    // The store is usable from now on: a later start that misses its file
    // must say so rather than create an empty one.
    QSettings writable;
    // The store passed in is const, so the mark is written through a second QSettings object.
    markProfileSecurityStoreInitialized(writable);
  }
  // Read only after the unavailable case has returned, since it would otherwise put back a
  // selection whose profile was just removed from memory.
  const ProfileSelectionSettings selection =
      readProfileSelectionSettings(store, captureProfileSelectionSettings());
  selectedDJProfileId_ = selection.selectedDJProfileId;
  selectedVenueId_ = selection.selectedVenueId;
  activeDJVenueName_ = selection.activeDJVenueName;
  sharedVenueRepositories_ = selection.sharedVenueRepositories;
}

void ZarnQtQuickOperatorState::applyPortablePlaybackAndRemoteSections(const ZarnPortableSettingsSections& sections,
                                                                      const QString& platformKey) {
  // The playback record is spread over two sections, playback and audio, and is read from both at
  // once. Filler comes last for the same reason as at start-up: its deck gains replace those from
  // the playback record.
  applyPlaybackSettings(readPlaybackPortableSection(sections.playback, sections.audio, capturePlaybackSettings()));
  applyRemoteSettings(readRemotePortableSection(sections.remote, captureRemoteSettings()));
  applyFillerSettings(
      readFillerPortableSection(sections.filler, platformKey, captureFillerSettings(), isPortableAbsolutePath));
}

bool ZarnQtQuickOperatorState::importPortableLyricSelections(const QJsonObject& root) {
  QSettings store;
  // A document without this member passes an undefined JSON value on, so the importer has to deal
  // with absence as well as content.
  return importLyricSelections(store, root.value(QStringLiteral("lyricSelections")));
}

void ZarnQtQuickOperatorState::addPortablePlaybackAndRemoteSections(PortableSectionObjects& sections,
                                                                    const QString& platformKey) const {
  // Captured once, so the playback and audio sections describe the same moment.
  const PlaybackSettings playback = capturePlaybackSettings();
  sections.playback = writePlaybackPortableSection(playback);
  sections.audio = writeAudioPortableSection(playback);
  sections.remote = writeRemotePortableSection(captureRemoteSettings());
  sections.filler = writeFillerPortableSection(captureFillerSettings(), platformKey);
}

// Writes more than the portable sections above: singer states, DJ profiles and the profile
// selection also go to the native store here.
void ZarnQtQuickOperatorState::savePlaybackAndRemoteSettings(QSettings& store) {
  writePlaybackSettings(store, capturePlaybackSettings());
  writeFillerSettings(store, captureFillerSettings());
  writeRemoteSettings(store, captureRemoteSettings());
  writeEventSingerStates(store, singerStates_);
  writeDjProfileStoreSettings(store, djProfiles_);
  writeProfileSelectionSettings(store, captureProfileSelectionSettings());
}

// Collects the ids the core holds, then walks the states once. With states for singers 3 and 7 and
// only 7 in the core, the entry for 3 is erased and 7 stays.
void ZarnQtQuickOperatorState::dropSingerStatesWithoutSingers() {
  QSet<int> singers;
  const int count = zarn_core_singer_count(core());
  for (int index = 0; index < count; ++index) singers.insert(zarn_core_singer_id(core(), index));
  for (auto it = singerStates_.begin(); it != singerStates_.end();) {
    // Erasing invalidates the current iterator, so the loop continues from the one erase returns
    // and must not advance by itself.
    it = singers.contains(it.key()) ? std::next(it) : singerStates_.erase(it);
  }
}

// An empty record stands for index 0 in selectEmbeddedLyricChoice, which prepares the lyrics again
// only if this returns true.
bool ZarnQtQuickOperatorState::saveEmbeddedLyricChoiceForFile(const QString& mediaPath,
                                                              const std::optional<QJsonObject>& record) {
  QSettings store;
  // The callback writes the portable document synchronously, so its result says whether the file
  // was really written and not merely queued.
  return saveEmbeddedLyricChoice(store, embeddedLyricChoiceKey(mediaPath), record,
                                 [this] { return savePortableSettings(true); });
}

}  // namespace zarn::qtquick
