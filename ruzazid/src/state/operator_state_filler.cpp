// The background music's surface on the operator state: the mixer, fade and
// view setters (each asks its reducer, stores, saves as the reducer says and
// notifies), the readers derived from the playlist and the decks, and the
// small track-row actions (copy, reveal, dialog, auto-fade toggle).
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QVariantAnimation>

#include "music/filler_playlists.h"
#include "music/filler_settings.h"
#include "music/filler_track_choice.h"
#include "music/filler_transport.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

namespace {

// Stores a planned value in both copies: the member that the properties read and the field in
// filler_ that the reducers read. Callers must pass a matching pair, or the two drift apart. It
// returns false when nothing changed, and an empty plan status leaves the caller's text alone.
template <class T>
bool storePlan(const FillerSettingPlan<T>& plan, T& member, T& field, QString& status) {
  if (!plan.changed) return false;
  member = plan.value;
  field = plan.value;
  if (!plan.status.isEmpty()) status = plan.status;
  return true;
}

// Falls back to the root folder when the system reports no home folder.
QUrl pickerFolder() {
  const QString home = QDir::homePath();
  return QUrl::fromLocalFile(home.isEmpty() ? QDir::rootPath() : home);
}

}  // namespace

// Copies the deck and playlist values of the background-music state into
// the members its properties read.
void ZarnQtQuickOperatorState::syncFillerMembers() {
  // Copies one way, from filler_ to the members, and sends no signal. A member that was changed
  // alone is overwritten here, so callers first bring such changes back with
  // pullFillerDeckStatuses.
  fillerTracks_ = filler_.tracks;
  fillerPlaylistName_ = filler_.playlistName;
  fillerPlaylistNames_ = sortedFillerPlaylistNames(filler_.playlists);
  fillerDeckAIndex_ = filler_.deckA.index;
  fillerDeckBIndex_ = filler_.deckB.index;
  // Paths and titles are looked up from the deck's index, so tracks and indexes in filler_ must
  // agree before this runs.
  fillerDeckAPath_ = fillerTrackAt(filler_.tracks, filler_.deckA.index);
  fillerDeckBPath_ = fillerTrackAt(filler_.tracks, filler_.deckB.index);
  fillerDeckATitle_ =
      fillerDeckTitle(filler_.tracks, filler_.deckA.index, QStringLiteral("No Music track selected"));
  fillerDeckBTitle_ =
      fillerDeckTitle(filler_.tracks, filler_.deckB.index, QStringLiteral("No queued deck B track"));
  fillerDeckATracks_ = fillerDeckTracks(filler_.tracks, filler_.consumedA);
  fillerDeckBTracks_ = fillerDeckTracks(filler_.tracks, filler_.consumedB);
  fillerDeckAStatus_ = filler_.deckA.status;
  fillerDeckBStatus_ = filler_.deckB.status;
  fillerDeckAPositionMilliseconds_ = filler_.deckA.positionMilliseconds;
  fillerDeckADurationMilliseconds_ = filler_.deckA.durationMilliseconds;
  fillerDeckBPositionMilliseconds_ = filler_.deckB.positionMilliseconds;
  fillerDeckBDurationMilliseconds_ = filler_.deckB.durationMilliseconds;
  fillerDeckAUseCrossfader_ = filler_.deckA.useCrossfader;
  fillerDeckBUseCrossfader_ = filler_.deckB.useCrossfader;
  fillerDeckAManualStart_ = filler_.deckA.manual;
  fillerDeckBManualStart_ = filler_.deckB.manual;
  fillerMode_ = filler_.mode;
  // The enabled flag is derived from the mode; any mode other than "off" counts as enabled.
  fillerEnabled_ = filler_.mode != QLatin1String("off");
  fillerAutomaticTransitionInProgress_ = filler_.automaticTransitionInProgress;
  fillerPickerFolder_ = pickerFolder();
  // Comes last because the URLs are built from the deck paths set above.
  refreshFillerMediaUrls();
}

// A deck's URL names only the bytes its device holds: no device, no URL.
void ZarnQtQuickOperatorState::refreshFillerMediaUrls() {
  fillerDeckAMediaUrl_ = fillerDeckAMediaDevice() != nullptr ? QUrl::fromLocalFile(fillerDeckAPath_) : QUrl();
  fillerDeckBMediaUrl_ = fillerDeckBMediaDevice() != nullptr ? QUrl::fromLocalFile(fillerDeckBPath_) : QUrl();
}

// Deck statuses written elsewhere (the karaoke fade) land in both copies;
// the state takes the members' word before a reducer reads it.
void ZarnQtQuickOperatorState::pullFillerDeckStatuses() {
  // The opposite direction to syncFillerMembers, limited to the four values that can change on the
  // members first.
  filler_.deckA.status = fillerDeckAStatus_;
  filler_.deckB.status = fillerDeckBStatus_;
  filler_.crossfader = fillerCrossfader_;
  filler_.automaticTransitionInProgress = fillerAutomaticTransitionInProgress_;
}

void ZarnQtQuickOperatorState::setFillerStatusLine(const QString& text) {
  // An empty text keeps the current status line, and a repeated text sends no signal.
  if (text.isEmpty() || text == status_) return;
  status_ = text;
  emit statusChanged();
}

// ---- Mixer ----

void ZarnQtQuickOperatorState::setFillerVolume(double value) {
  const auto plan = planFillerVolume(fillerVolume_, value);
  // The status goes through a local variable. Written straight into status_, it would already be
  // equal when setFillerStatusLine compares the two, and statusChanged would not be sent.
  QString status;
  if (!storePlan(plan, fillerVolume_, filler_.volume, status)) return;
  setFillerStatusLine(status);
  if (plan.persist) scheduleSettingsSave(true);
  publishPlaybackControlState();
}

void ZarnQtQuickOperatorState::setFillerCrossfader(double value) {
  // Taking the fader by hand ends a running transition where it stands.
  cancelFillerAutomaticTransition();
  const auto plan = planFillerCrossfader(fillerCrossfader_, value);
  QString status;
  // A fader value that changes nothing stops here, but the running transition has been cancelled
  // all the same.
  if (!storePlan(plan, fillerCrossfader_, filler_.crossfader, status)) return;
  // Moving the fader by hand puts both decks under it. Both copies of each flag are set, so a
  // later sync keeps them.
  filler_.deckA.useCrossfader = filler_.deckB.useCrossfader = true;
  fillerDeckAUseCrossfader_ = fillerDeckBUseCrossfader_ = true;
  setFillerStatusLine(status);
  if (plan.persist) scheduleSettingsSave(true);
  publishPlaybackControlState();
}

void ZarnQtQuickOperatorState::setFillerCrossfaderCurve(const QString& value) {
  const auto plan = planFillerCrossfaderCurve(fillerCrossfaderCurve_, value);
  // Settings that take their message into this unused variable change without a word in the status
  // line.
  QString ignored;
  if (!storePlan(plan, fillerCrossfaderCurve_, filler_.crossfaderCurve, ignored)) return;
  if (plan.persist) scheduleSettingsSave(true);
  publishPlaybackControlState();
}

void ZarnQtQuickOperatorState::applyFillerGain(bool deckA, double value) {
  // The deck flag picks the member here and the field below, so both refer to the same deck.
  double& member = deckA ? fillerDeckAGain_ : fillerDeckBGain_;
  const auto plan = planFillerDeckGain(member, value);
  QString ignored;
  if (!storePlan(plan, member, (deckA ? filler_.deckA : filler_.deckB).gain, ignored)) return;
  if (plan.persist) scheduleSettingsSave(true);
  publishPlaybackControlState();
}
void ZarnQtQuickOperatorState::setFillerDeckAGain(double value) { applyFillerGain(true, value); }
void ZarnQtQuickOperatorState::setFillerDeckBGain(double value) { applyFillerGain(false, value); }

// Shared by the fade-in, fade-out and automatic transition times, which all follow one rule. The
// two references must belong to the same setting.
void ZarnQtQuickOperatorState::applyFillerSeconds(double& member, double& field, double value) {
  const auto plan = planFillerFadeSeconds(member, value);
  QString ignored;
  if (!storePlan(plan, member, field, ignored)) return;
  if (plan.persist) scheduleSettingsSave(true);
  publishPlaybackControlState();
}
void ZarnQtQuickOperatorState::setFillerFadeInSeconds(double value) {
  applyFillerSeconds(fillerFadeInSeconds_, filler_.fadeInSeconds, value);
}
void ZarnQtQuickOperatorState::setFillerFadeOutSeconds(double value) {
  applyFillerSeconds(fillerFadeOutSeconds_, filler_.fadeOutSeconds, value);
}
void ZarnQtQuickOperatorState::setFillerAutoTransitionSeconds(double value) {
  applyFillerSeconds(fillerAutoTransitionSeconds_, filler_.autoTransitionSeconds, value);
}

// For flags that affect playback: the save is scheduled and the playback control state is
// published. Flags that only change the view use applyFillerViewFlag, which saves at once and
// emits changed().
void ZarnQtQuickOperatorState::applyFillerPlaybackFlag(bool& member, bool& field, bool value) {
  const auto plan = planFillerFlagChange(member, value);
  QString ignored;
  if (!storePlan(plan, member, field, ignored)) return;
  if (plan.persist) scheduleSettingsSave(true);
  publishPlaybackControlState();
}
void ZarnQtQuickOperatorState::setFillerAutoTransitionEnabled(bool value) {
  applyFillerPlaybackFlag(fillerAutoTransitionEnabled_, filler_.autoTransitionEnabled, value);
}
void ZarnQtQuickOperatorState::setFillerDeckAAutoFadeEnabled(bool value) {
  applyFillerPlaybackFlag(fillerDeckAAutoFadeEnabled_, filler_.deckA.autoFadeEnabled, value);
}
void ZarnQtQuickOperatorState::setFillerDeckBAutoFadeEnabled(bool value) {
  applyFillerPlaybackFlag(fillerDeckBAutoFadeEnabled_, filler_.deckB.autoFadeEnabled, value);
}
// Goes through the setters, so a toggle is stored in both copies, saved and published like a
// direct change.
void ZarnQtQuickOperatorState::toggleFillerDeckAutoFade(bool deckA) {
  if (deckA)
    setFillerDeckAAutoFadeEnabled(!fillerDeckAAutoFadeEnabled_);
  else
    setFillerDeckBAutoFadeEnabled(!fillerDeckBAutoFadeEnabled_);
}

// ---- Modes and view ----

void ZarnQtQuickOperatorState::setFillerMode(const QString& value) {
  const FillerModePlan plan = planFillerMode(value, fillerMode_);
  QString status;
  if (!storePlan<QString>(plan, fillerMode_, filler_.mode, status)) return;
  // The flag is updated before the decks are stopped, so code that runs during the stop already
  // sees the music as disabled.
  fillerEnabled_ = fillerMode_ != QLatin1String("off");
  // Leaving the mode at "off" silences the music at once; the other modes only change the setting
  // and do not start a deck here.
  if (plan.isOff) stopFillerDecks();
  setFillerStatusLine(status);
  if (plan.persist) saveSettings(false);
  emit changed();
}

void ZarnQtQuickOperatorState::setFillerDeckMode(const QString& value) {
  // The karaoke fade may have changed a deck status on the member only. Without this step the
  // reducer would decide on an old status, and the sync below would write that old status back.
  pullFillerDeckStatuses();
  const FillerDeckModePlan plan = planFillerDeckMode(value, fillerDeckMode_, filler_.deckA.status);
  QString status;
  if (!storePlan<QString>(plan, fillerDeckMode_, filler_.deckMode, status)) return;
  // Some mode changes put deck B to rest. Its status, position and duration then come from the
  // plan, and the fader moves only if the plan asks for it.
  if (plan.idleDeckB) {
    // The transition ends before deck B's new values are written, so it can no longer act on them.
    cancelFillerAutomaticTransition();
    filler_.deckB.status = plan.deckBStatus;
    filler_.deckB.positionMilliseconds = plan.deckBPositionMilliseconds;
    filler_.deckB.durationMilliseconds = plan.deckBDurationMilliseconds;
    if (plan.moveCrossfader) filler_.crossfader = fillerCrossfader_ = plan.crossfader;
    // The members must match filler_ before the media buffers are activated or the preloads are
    // scheduled, because the deck paths are read from the members.
    syncFillerMembers();
    if (plan.activateB) activateFillerMediaBufferForDeck(false, plan.rewindB);
    if (plan.reschedulePreloads) scheduleFillerMediaPreloads();
    // Deck B's position and duration were replaced outside normal playback, so the progress
    // display has to be told separately.
    emit fillerProgressChanged();
  }
  setFillerStatusLine(status);
  if (plan.persist) saveSettings(false);
  emit changed();
}

void ZarnQtQuickOperatorState::setFillerTrackBehavior(const QString& value) {
  const auto plan = planFillerTrackBehavior(fillerTrackBehavior_, value);
  QString status;
  if (!storePlan(plan, fillerTrackBehavior_, filler_.trackBehavior, status)) return;
  setFillerStatusLine(status);
  if (plan.persist) scheduleSettingsSave(true);
  emit changed();
}

void ZarnQtQuickOperatorState::setFillerCommandLabelMode(const QString& value) {
  const FillerLabelModePlan plan = planFillerCommandLabelMode(fillerCommandLabelMode_, value);
  QString status;
  if (!storePlan<QString>(plan, fillerCommandLabelMode_, filler_.commandLabelMode, status)) return;
  setFillerStatusLine(status);
  if (plan.persist) saveSettings(false);
  emit changed();
}

void ZarnQtQuickOperatorState::setShowFillerDeckEqualizer(bool value) {
  const auto plan = planShowFillerDeckEqualizer(showFillerDeckEqualizer_, value);
  QString status;
  if (!storePlan(plan, showFillerDeckEqualizer_, filler_.showDeckEqualizer, status)) return;
  setFillerStatusLine(status);
  if (plan.persist) saveSettings(false);
  emit changed();
}

// For flags that only change what is shown: the change is saved at once, without asking the plan,
// and no playback state is published.
void ZarnQtQuickOperatorState::applyFillerViewFlag(bool& member, bool& field, bool value) {
  const auto plan = planFillerFlagChange(member, value);
  QString ignored;
  if (!storePlan(plan, member, field, ignored)) return;
  saveSettings(false);
  emit changed();
}
void ZarnQtQuickOperatorState::setFillerDeckAEqualizerVisible(bool value) {
  applyFillerViewFlag(fillerDeckAEqualizerVisible_, filler_.deckA.equalizerVisible, value);
}
void ZarnQtQuickOperatorState::setFillerDeckBEqualizerVisible(bool value) {
  applyFillerViewFlag(fillerDeckBEqualizerVisible_, filler_.deckB.equalizerVisible, value);
}
void ZarnQtQuickOperatorState::setFillerAutoplayStartsOnDeckB(bool value) {
  applyFillerViewFlag(fillerAutoplayStartsOnDeckB_, filler_.autoplayStartsOnDeckB, value);
}
void ZarnQtQuickOperatorState::setFillerSinglePlaylist(bool value) {
  applyFillerViewFlag(fillerSinglePlaylist_, filler_.singlePlaylist, value);
}

void ZarnQtQuickOperatorState::setFillerPanelCollapsed(bool value) {
  const auto plan = planFillerFlagChange(fillerPanelCollapsed_, value);
  QString ignored;
  if (!storePlan(plan, fillerPanelCollapsed_, filler_.panelCollapsed, ignored)) return;
  // The collapsed state belongs to the window layout, so it is saved with the layout and has its
  // own signal instead of changed().
  persistShellLayout();
  emit shellLayoutChanged();
}

// Steps to the next combination of deck view and equaliser panels. The four values are written
// together, each to both copies, so that one save and one signal cover the whole step. The deck
// mode is set directly here, without the handling of deck B that setFillerDeckMode performs.
void ZarnQtQuickOperatorState::cycleFillerDeckView() {
  const FillerViewCyclePlan plan = planFillerDeckViewCycle(showFillerDeckEqualizer_, fillerDeckAEqualizerVisible_,
                                                           fillerDeckBEqualizerVisible_);
  fillerDeckMode_ = filler_.deckMode = plan.deckMode;
  showFillerDeckEqualizer_ = filler_.showDeckEqualizer = plan.showDeckEqualizer;
  fillerDeckAEqualizerVisible_ = filler_.deckA.equalizerVisible = plan.deckAEqualizerVisible;
  fillerDeckBEqualizerVisible_ = filler_.deckB.equalizerVisible = plan.deckBEqualizerVisible;
  setFillerStatusLine(plan.message);
  if (plan.persist) saveSettings(false);
  emit changed();
}

void ZarnQtQuickOperatorState::applyFillerDialogVisibility(bool visible) {
  const auto plan = planFillerDialogVisibility(fillerDialogVisible_, visible);
  QString status;
  // The result is ignored on purpose of the flow below: the status and the signal go out even when
  // the dialog already had the requested visibility.
  storePlan(plan, fillerDialogVisible_, filler_.dialogVisible, status);
  if (!plan.status.isEmpty()) status_ = plan.status;
  emit changed();
}
void ZarnQtQuickOperatorState::showFillerDialog() { applyFillerDialogVisibility(true); }
void ZarnQtQuickOperatorState::hideFillerDialog() { applyFillerDialogVisibility(false); }

// ---- Track rows ----

void ZarnQtQuickOperatorState::copyFillerTrackPath(int index) {
  // The index comes from a row on screen and may be out of date, so one outside the current list
  // is ignored.
  if (index < 0 || index >= filler_.tracks.size()) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(filler_.tracks.at(index));
  status_ = QStringLiteral("Copied Music track path");
  emit changed();
}

void ZarnQtQuickOperatorState::revealFillerTrack(int index) {
  if (index < 0 || index >= filler_.tracks.size()) return;
  const QFileInfo info(filler_.tracks.at(index));
  // A relative path would be resolved against the working directory and could open an unrelated
  // folder.
  if (info.isRelative()) return;
  // Opens the folder that holds the track, not the track itself: /music/a.mp3 opens /music.
  const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
  status_ = opened ? QStringLiteral("Opened Music track folder") : QStringLiteral("Could not open Music track folder");
  emit changed();
}

// ---- Vor Ediduv settings: a change restarts the measurement and saves at once ----

void ZarnQtQuickOperatorState::setGapKillerEnabled(bool value) {
  if (gapKillerEnabled_ == value) return;
  gapKillerEnabled_ = value;
  // The new value is stored first, so the preparation works with it.
  prepareGapKiller();
  saveSettings(false);
  publishPlaybackControlState();
}

void ZarnQtQuickOperatorState::setGapKillerKeepSeconds(int value) {
  // The value is limited before it is compared: 15 becomes 10, and if 10 is already set the
  // measurement is not restarted.
  const int seconds = std::clamp(value, 0, 10);
  if (gapKillerKeepSeconds_ == seconds) return;
  gapKillerKeepSeconds_ = seconds;
  prepareGapKiller();
  saveSettings(false);
  publishPlaybackControlState();
}

}  // namespace zarn::qtquick
