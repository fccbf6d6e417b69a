// The background-music decks' transport on the operator state: load, eject,
// play and pause, stop, step, autoplay, fade completion and deck errors.
// Each asks its deck reducer and applies the plan in one fixed order; the
// deck players follow the statuses and report back.
#include <QTimer>
#include <QVariantAnimation>

#include "music/filler_playlists.h"
#include "music/filler_track_choice.h"
#include "music/filler_transitions.h"
#include "music/filler_transport.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

namespace {

// Runs the decks' transport by asking a planning function for the outcome, copying it into
// filler_, syncing the members and only then activating media. Direct selection, playlist picks
// and steps that find a track all end in loadFillerTrackToDeck. Loading, ejecting and stopping
// also end a running crossfade, so that its animation cannot move the crossfader afterwards.
// Fade-ins start last, once the deck's new status and media are in place. An empty deck B is
// filled by prepareNextFillerTrack from the track on deck A.
FillerDeck& deckOf(FillerState& state, bool deckA) { return deckA ? state.deckA : state.deckB; }

}  // namespace

// Clears the flag in filler_ and in its mirror member directly, so callers that test either one
// see the change without a sync. The crossfader stays wherever the animation had brought it.
void ZarnQtQuickOperatorState::cancelFillerAutomaticTransition() {
  if (crossfadeAnimation_ != nullptr) crossfadeAnimation_->stop();
  filler_.automaticTransitionInProgress = false;
  fillerAutomaticTransitionInProgress_ = false;
}

void ZarnQtQuickOperatorState::storeCurrentFillerPlaylist() {
  const FillerStoredPlaylist stored = planStoreFillerPlaylist(filler_.playlistName, filler_.tracks, filler_.playlists);
  // The plan can settle the playlist's name as well as its contents, so both are taken back and
  // the next store uses the same name.
  filler_.playlistName = stored.name;
  filler_.playlists = stored.playlists;
}

// Deck B gets the next track after deck A's index that deck B's consumed set allows, or -1 when
// deck A is empty. Only the state is changed here; a caller that needs the media must activate it.
void ZarnQtQuickOperatorState::prepareNextFillerTrack() {
  filler_.deckB.index =
      filler_.deckA.index < 0 ? -1 : pickNextFillerTrack(filler_.tracks, filler_.consumedB, filler_.deckA.index);
  filler_.deckB.positionMilliseconds = 0;
  filler_.deckB.durationMilliseconds = 0;
  syncFillerMembers();
}

// One restartable timer per deck: a newer fade-in replaces an older one, so
// an old delay can never cut the new fade short.
void ZarnQtQuickOperatorState::beginFillerDeckFadeIn(bool deckA) {
  pullFillerDeckStatuses();
  FillerDeck& deck = deckOf(filler_, deckA);
  const FillerFadePlan plan = planFillerDeckFadeIn(deck.status, filler_.fadeInSeconds);
  if (plan.changed) {
    deck.status = plan.status;
    syncFillerMembers();
  }
  // The reference is to the array slot, so the timer created below is kept for later calls. It is
  // made and connected once per deck, which keeps a timeout from running the handler several
  // times.
  QTimer*& timer = fillerFadeInTimers_[deckA ? 0 : 1];
  if (timer == nullptr) {
    timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, deckA] {
      // The deck may have been stopped, ejected or paused during the delay. The status is
      // therefore pulled and judged again, and the handler does nothing when the plan sees no
      // fade-in to complete.
      pullFillerDeckStatuses();
      FillerDeck& current = deckOf(filler_, deckA);
      const FillerFadePlan done = planFillerDeckFadeInComplete(current.status);
      if (!done.changed) return;
      current.status = done.status;
      syncFillerMembers();
      emit changed();
    });
  }
  // Starting a running QTimer restarts its delay. This happens whether or not the status changed
  // above.
  timer->start(plan.timerMilliseconds);
}

void ZarnQtQuickOperatorState::loadFillerTrackToDeck(int index, bool deckA) {
  pullFillerDeckStatuses();
  FillerDeck& deck = deckOf(filler_, deckA);
  const FillerDeckPlan plan = planFillerDeckLoad(index, static_cast<int>(filler_.tracks.size()), deck.status,
                                                 fillerTrackAt(filler_.tracks, index), deckA);
  // A refused index returns before the crossfade is cancelled, so the deck, the transition and the
  // saved settings all stay as they were.
  if (!plan.changed) return;
  cancelFillerAutomaticTransition();
  // The new track has not been through a crossfade, so its end of media must count as a finish.
  fillerTransitionSettled_[deckA ? 0 : 1] = false;
  deck.index = plan.index;
  deck.status = plan.status;
  deck.positionMilliseconds = plan.positionMilliseconds;
  deck.durationMilliseconds = plan.durationMilliseconds;
  syncFillerMembers();
  if (equalizerRoutesToFiller_) applyEqualizerProfileForSource();
  setFillerStatusLine(plan.message);
  if (plan.activateMedia) activateFillerMediaBufferForDeck(deckA, plan.rewind);
  if (plan.reschedulePreloads) scheduleFillerMediaPreloads();
  if (plan.persist) saveSettings(false);
  emit changed();
  // The fade-in pulls the deck statuses and may change this deck's again, so it runs after the
  // load has been applied, saved and announced.
  if (plan.startFadeIn) beginFillerDeckFadeIn(deckA);
}

void ZarnQtQuickOperatorState::selectFillerTrack(int index) { loadFillerTrackToDeck(index, true); }

void ZarnQtQuickOperatorState::loadFillerPlaylistTrackForDeck(int playlistIndex, bool deckA) {
  // Translates an index in the playlist into a position in the track list, using the consumed set
  // of the chosen deck. A negative result means that there is no such position for this deck, and
  // nothing is loaded.
  const int position = fillerDeckTrackToPlaylistIndex(filler_.tracks, deckA ? filler_.consumedA : filler_.consumedB,
                                                       playlistIndex);
  if (position < 0) return;
  loadFillerTrackToDeck(position, deckA);
}

void ZarnQtQuickOperatorState::ejectFillerDeck(bool deckA) {
  const FillerDeckPlan plan = planFillerDeckEject(deckA);
  cancelFillerAutomaticTransition();
  FillerDeck& deck = deckOf(filler_, deckA);
  deck.index = -1;
  deck.status = plan.status;
  // The sync has to come after the index is set to -1, because the members must show an empty deck
  // before its media is activated.
  deck.positionMilliseconds = deck.durationMilliseconds = 0;
  syncFillerMembers();
  // The path is empty now, so this releases the deck's buffer.
  activateFillerMediaBufferForDeck(deckA, false);
  setFillerStatusLine(plan.message);
  saveSettings(false);
  emit changed();
}

void ZarnQtQuickOperatorState::playPauseFillerDeck(bool deckA) {
  pullFillerDeckStatuses();
  // An empty deck B is given the track that follows deck A before planning, so that play has
  // something to act on. For deck A the plan itself supplies the index.
  if (!deckA && filler_.deckB.index < 0) prepareNextFillerTrack();
  FillerDeck& deck = deckOf(filler_, deckA);
  const FillerPlayPausePlan plan = planFillerDeckPlayPause(static_cast<int>(filler_.tracks.size()), deck.index,
                                                           deck.status, filler_.fadeOutSeconds, deckA);
  // Without tracks only the status text changes; a running crossfade, the deck and its manual mark
  // are left alone.
  if (!plan.noTracks) {
    cancelFillerAutomaticTransition();
    // Marks the deck as run by hand. Until the mark is cleared, music does not resume by itself
    // between singers, and "next" makes a plain step instead of a crossfade.
    deck.manual = true;
    fillerTransitionSettled_[deckA ? 0 : 1] = false;
    deck.index = plan.index;
    deck.status = plan.status;
    syncFillerMembers();
    // Activated without a rewind, so that pausing and playing again keeps the place in the track.
    activateFillerMediaBufferForDeck(deckA, false);
    if (plan.reschedulePreloads) scheduleFillerMediaPreloads();
  }
  status_ = plan.message;
  emit changed();
  if (plan.startFadeIn) beginFillerDeckFadeIn(deckA);
}
void ZarnQtQuickOperatorState::playPauseFillerDeckA() { playPauseFillerDeck(true); }
void ZarnQtQuickOperatorState::playPauseFillerDeckB() { playPauseFillerDeck(false); }

// Stops one deck but keeps its index and manual mark, so the track stays loaded and the deck still
// counts as run by hand. stopFillerDecks differs by clearing the marks on both decks.
void ZarnQtQuickOperatorState::stopFillerDeck(bool deckA) {
  const FillerDeckPlan plan = planFillerDeckStop(deckA);
  cancelFillerAutomaticTransition();
  FillerDeck& deck = deckOf(filler_, deckA);
  deck.status = plan.status;
  deck.positionMilliseconds = plan.positionMilliseconds;
  deck.durationMilliseconds = plan.durationMilliseconds;
  syncFillerMembers();
  if (plan.activateMedia) activateFillerMediaBufferForDeck(deckA, plan.rewind);
  setFillerStatusLine(plan.message);
  saveSettings(false);
  // The position and duration changed along with the status, so both signals are needed.
  emit fillerProgressChanged();
  emit changed();
}

void ZarnQtQuickOperatorState::stopFillerDecks() {
  const FillerDecksStopPlan plan = planFillerDecksStop();
  cancelFillerAutomaticTransition();
  // Stopping everything ends manual running, so resumeFillerAfterRuzazid may start the music again
  // later.
  for (FillerDeck* deck : {&filler_.deckA, &filler_.deckB}) {
    deck->manual = false;
    deck->useCrossfader = true;
  }
  filler_.deckA.status = plan.statusA;
  filler_.deckA.positionMilliseconds = plan.positionA;
  filler_.deckA.durationMilliseconds = plan.durationA;
  filler_.deckB.status = plan.statusB;
  filler_.deckB.positionMilliseconds = plan.positionB;
  filler_.deckB.durationMilliseconds = plan.durationB;
  syncFillerMembers();
  if (plan.activateA) activateFillerMediaBufferForDeck(true, plan.rewindA);
  if (plan.activateB) activateFillerMediaBufferForDeck(false, plan.rewindB);
  setFillerStatusLine(plan.message);
  emit fillerProgressChanged();
  emit changed();
}

void ZarnQtQuickOperatorState::stepFillerDeck(bool deckA, bool forward) {
  const FillerConsumedSet& consumed = deckA ? filler_.consumedA : filler_.consumedB;
  const FillerDeckStepPlan plan =
      planFillerDeckStep(filler_.tracks, consumed, deckA, forward,
                         filler_.trackBehavior == QLatin1String("delete"), deckOf(filler_, deckA).index);
  if (!plan.changed) return;
  // The changed set is stored and saved before the load, because loadFillerTrackToDeck can return
  // early without saving and the consumption would then not be kept.
  if (plan.consumedChanged) {
    (deckA ? filler_.consumedA : filler_.consumedB) = plan.consumed;
    storeCurrentFillerPlaylist();
    syncFillerMembers();
    saveSettings(false);
  }
  // No track is left in this direction. The deck is emptied and synced first, so the activation
  // finds no path and releases the buffer.
  if (plan.noneFound) {
    deckOf(filler_, deckA).index = -1;
    syncFillerMembers();
    activateFillerMediaBufferForDeck(deckA, true);
  } else {
    loadFillerTrackToDeck(plan.index, deckA);
    // The load puts its own message in the status line, so the step's message has to follow it.
    setFillerStatusLine(plan.status);
  }
  emit changed();
}

void ZarnQtQuickOperatorState::nextFillerTrackForDeck(bool deckA) {
  // startFillerManualTransition stands last in the condition because it acts as well as answers:
  // it runs only when neither deck is manual, auto transition is on, the mode is dual and no
  // crossfade is in progress. If it returns false, control falls through to the plain step.
  if (!filler_.deckA.manual && !filler_.deckB.manual && fillerAutoTransitionEnabled_ &&
      fillerDeckMode_ == QLatin1String("dual") && !fillerAutomaticTransitionInProgress_ &&
      startFillerManualTransition(deckA))
    return;
  stepFillerDeck(deckA, true);
}
void ZarnQtQuickOperatorState::previousFillerTrackForDeck(bool deckA) { stepFillerDeck(deckA, false); }
void ZarnQtQuickOperatorState::nextFillerTrack() { nextFillerTrackForDeck(true); }
void ZarnQtQuickOperatorState::previousFillerTrack() { previousFillerTrackForDeck(true); }

void ZarnQtQuickOperatorState::toggleFillerAutoplay() {
  pullFillerDeckStatuses();
  // The plan is made from the decks as they are now, before the crossfade is cancelled and the
  // manual marks are cleared. Those two changes apply even when there are no tracks to play.
  const FillerStartPlan plan =
      planFillerAutoplayToggle(filler_.tracks, filler_.deckA.index, filler_.consumedB, filler_.mode,
                               filler_.deckA.status, filler_.deckB.status, filler_.autoplayStartsOnDeckB,
                               filler_.deckB.index);
  cancelFillerAutomaticTransition();
  for (FillerDeck* deck : {&filler_.deckA, &filler_.deckB}) {
    deck->manual = false;
    deck->useCrossfader = true;
  }
  if (plan.noTracks) {
    syncFillerMembers();
    status_ = plan.message;
    emit changed();
    return;
  }
  if (plan.starts) {
    filler_.mode = plan.mode;
    applyFillerStartPlan(plan);
    setFillerStatusLine(plan.message);
    if (plan.persist) saveSettings(false);
    emit changed();
    // Only the deck that starts is faded in, and only after applyFillerStartPlan has set its
    // status and media.
    beginFillerDeckFadeIn(plan.startOnDeckA);
    return;
  }
  // Switching autoplay off changes just the statuses. Indices and positions stay, so both decks
  // keep their tracks.
  filler_.deckA.status = plan.statusA;
  filler_.deckB.status = plan.statusB;
  syncFillerMembers();
  setFillerStatusLine(plan.message);
  emit changed();
}

// The decks as a start plan leaves them: indices, deck B's place, the
// crossfader and statuses, then the media of the decks it activates.
void ZarnQtQuickOperatorState::applyFillerStartPlan(const FillerStartPlan& plan) {
  filler_.deckA.index = plan.deckAIndex;
  filler_.deckB.index = plan.deckBIndex;
  // Deck A's position and duration are left as they are; whether its media starts over is decided
  // by rewindA below.
  filler_.deckB.positionMilliseconds = plan.deckBPositionMilliseconds;
  filler_.deckB.durationMilliseconds = plan.deckBDurationMilliseconds;
  filler_.crossfader = fillerCrossfader_ = plan.crossfader;
  filler_.deckA.status = plan.statusA;
  filler_.deckB.status = plan.statusB;
  syncFillerMembers();
  if (plan.activateA) activateFillerMediaBufferForDeck(true, plan.rewindA);
  if (plan.activateB) activateFillerMediaBufferForDeck(false, plan.rewindB);
  if (plan.reschedulePreloads) scheduleFillerMediaPreloads();
}

// Music comes back between singers, on the deck the autoplay rule picks,
// unless the operator runs a deck by hand.
void ZarnQtQuickOperatorState::resumeFillerAfterRuzazid() {
  pullFillerDeckStatuses();
  if (filler_.deckA.manual || filler_.deckB.manual) return;
  const FillerStartPlan plan =
      planFillerBetweenSingersStart(filler_.tracks, filler_.consumedB, filler_.mode, filler_.deckA.index,
                                    filler_.autoplayStartsOnDeckB, filler_.deckB.index);
  // Returning here leaves any running crossfade and both decks untouched when the plan has nothing
  // to start.
  if (!plan.changed) return;
  cancelFillerAutomaticTransition();
  applyFillerStartPlan(plan);
  // The titles are read after applyFillerStartPlan has synced the members, so the message names
  // the track that now plays and not the one before it.
  setFillerStatusLine(tr("Music playing between singers: %1")
                          .arg(plan.startOnDeckA ? fillerDeckATitle_ : fillerDeckBTitle_));
  emit changed();
  beginFillerDeckFadeIn(plan.startOnDeckA);
}

void ZarnQtQuickOperatorState::completeFillerFadeOut(bool deckA) {
  pullFillerDeckStatuses();
  FillerDeck& deck = deckOf(filler_, deckA);
  // The plan judges the status as it is when the fade ends, so a report that no longer fits the
  // deck changes nothing.
  const FillerFadePlan plan = planFillerDeckFadeOutComplete(deck.status);
  if (!plan.changed) return;
  deck.status = plan.status;
  syncFillerMembers();
  emit changed();
}

void ZarnQtQuickOperatorState::reportFillerError(bool deckA, const QString& message) {
  // The trace event records only the deck letter; the error text itself goes to the plan for the
  // status line.
  writeSessionTraceEvent(QStringLiteral("filler.error"),
                         {{QStringLiteral("deck"), deckA ? QStringLiteral("A") : QStringLiteral("B")}});
  const FillerDeckErrorPlan plan = planFillerDeckError(deckA, message);
  deckOf(filler_, deckA).status = plan.status;
  // A crossfade cannot go on with a failed deck, so it is cancelled. The deck keeps its index,
  // which leaves the failed track selected.
  cancelFillerAutomaticTransition();
  syncFillerMembers();
  status_ = plan.message;
  emit changed();
}

}  // namespace zarn::qtquick
