// Deck progress, end of media and crossfades on the operator state. A
// transition moves the crossfader with the state's animation while both
// decks play; the reducers decide, this applies and runs the animation.
#include <QVariantAnimation>

#include "music/filler_track_choice.h"
#include "music/filler_transitions.h"
#include "music/filler_transport.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

// Turns playback progress and end of media into crossfades or track changes. A progress report can
// start an automatic transition, which applies the planned indices and statuses, animates the
// crossfader and is later settled by finishAutomaticTransition. A manual transition takes the same
// path but consumes its outgoing track at the start. finishFillerDeck handles a deck whose media
// ran out, including the incoming deck during a crossfade. The in-progress flag keeps a second
// transition from starting, while the settled and consumes-source flags carry decisions from one
// call to a later one.
bool ZarnQtQuickOperatorState::fillerDeckMayContinue(bool deckA) const { return canAutoTransitionFillerDeck(deckA); }

void ZarnQtQuickOperatorState::updateFillerDeckProgress(bool deckA, double positionMilliseconds,
                                                        double durationMilliseconds) {
  // The plan depends on deck.status, so the statuses are pulled before it is read.
  pullFillerDeckStatuses();
  FillerDeck& deck = deckA ? filler_.deckA : filler_.deckB;
  // Automatic transitions work with half of autoTransitionSeconds, here and in
  // startFillerAutomaticTransition, so a setting of 10 gives 5. The manual transition uses the
  // full value, and the two halves must stay alike.
  const FillerProgressPlan plan =
      planFillerDeckProgress(positionMilliseconds, durationMilliseconds, filler_.autoTransitionEnabled,
                             deck.autoFadeEnabled, filler_.mode, filler_.autoTransitionSeconds / 2,
                             filler_.automaticTransitionInProgress, deck.status);
  deck.positionMilliseconds = plan.positionMilliseconds;
  deck.durationMilliseconds = plan.durationMilliseconds;
  (deckA ? fillerDeckAPositionMilliseconds_ : fillerDeckBPositionMilliseconds_) = plan.positionMilliseconds;
  (deckA ? fillerDeckADurationMilliseconds_ : fillerDeckBDurationMilliseconds_) = plan.durationMilliseconds;
  // Progress keeps arriving during a crossfade, but startFillerAutomaticTransition returns at once
  // while one is in progress, so repeated due reports do not restart it.
  if (plan.transitionDue && fillerDeckMayContinue(deckA)) startFillerAutomaticTransition(deckA);
  emit fillerProgressChanged();
}

// Writes the plan into filler_ first, then syncs the members, and activates media last, because
// activation works from the synced members. Activating earlier would use the deck's previous
// track.
void ZarnQtQuickOperatorState::applyFillerTransitionPlan(const FillerTransitionPlan& plan, bool fromDeckA,
                                                         bool rewindLoaded) {
  filler_.deckA.index = plan.deckAIndex;
  filler_.deckB.index = plan.deckBIndex;
  filler_.deckA.status = plan.statusA;
  filler_.deckB.status = plan.statusB;
  // The mirror member is set together with the state because runFillerTransitionAnimation takes
  // its start value from the mirror.
  filler_.crossfader = fillerCrossfader_ = plan.crossfaderStart;
  // Only an activated deck takes a new position. The other one keeps its place, so a track that is
  // already playing does not appear to jump.
  if (plan.activateA) {
    filler_.deckA.positionMilliseconds = plan.deckAPositionMilliseconds;
    if (plan.resetDurationA) filler_.deckA.durationMilliseconds = plan.deckADurationMilliseconds;
  }
  if (plan.activateB) {
    filler_.deckB.positionMilliseconds = plan.deckBPositionMilliseconds;
    if (plan.resetDurationB) filler_.deckB.durationMilliseconds = plan.deckBDurationMilliseconds;
  }
  // Both decks take part in the new crossfade, so an end of media on either of them must count
  // again.
  fillerTransitionSettled_[0] = fillerTransitionSettled_[1] = false;
  filler_.transitionFromDeckA = fromDeckA;
  filler_.automaticTransitionInProgress = true;
  syncFillerMembers();
  // A rewind needs both the caller's consent and the plan's. The automatic transition passes false
  // and so does not rewind, while the manual one passes true and leaves the choice to the plan.
  if (plan.activateA) activateFillerMediaBufferForDeck(true, rewindLoaded && plan.rewindA);
  if (plan.activateB) activateFillerMediaBufferForDeck(false, rewindLoaded && plan.rewindB);
  if (plan.reschedulePreloads) scheduleFillerMediaPreloads();
}

// Must follow applyFillerTransitionPlan, which puts the crossfader at the plan's start; run before
// it, the animation would begin from the old position. The animation is stopped before its
// duration and end values are replaced.
void ZarnQtQuickOperatorState::runFillerTransitionAnimation(const FillerTransitionPlan& plan) {
  crossfadeAnimation_->stop();
  crossfadeAnimation_->setDuration(plan.durationMilliseconds);
  crossfadeAnimation_->setStartValue(fillerCrossfader_);
  crossfadeAnimation_->setEndValue(plan.crossfaderEnd);
  crossfadeAnimation_->start();
  setFillerStatusLine(plan.message);
  emit changed();
}

void ZarnQtQuickOperatorState::startFillerAutomaticTransition(bool fromDeckA) {
  if (crossfadeAnimation_ == nullptr || filler_.automaticTransitionInProgress || filler_.tracks.isEmpty()) return;
  pullFillerDeckStatuses();
  const FillerTransitionPlan plan = planFillerAutoTransition(
      filler_.tracks, filler_.consumedA, filler_.consumedB, fromDeckA, filler_.deckA.status, filler_.deckB.status,
      filler_.deckA.index, filler_.deckB.index, filler_.autoTransitionSeconds / 2);
  if (!plan.changed) return;
  // Both decks go back under the crossfader. A deck left on manual would also keep
  // resumeFillerAfterRuzazid and the crossfading form of "next" from acting.
  for (FillerDeck* deck : {&filler_.deckA, &filler_.deckB}) {
    deck->manual = false;
    deck->useCrossfader = true;
  }
  applyFillerTransitionPlan(plan, fromDeckA, false);
  // The outgoing track is consumed once, when the crossfade ends.
  fillerTransitionConsumesSource_ = filler_.trackBehavior == QLatin1String("delete");
  runFillerTransitionAnimation(plan);
}

// Returns false when no transition could be started, which nextFillerTrackForDeck takes as the
// sign to make a plain step instead.
bool ZarnQtQuickOperatorState::startFillerManualTransition(bool fromDeckA) {
  if (crossfadeAnimation_ == nullptr || filler_.automaticTransitionInProgress || filler_.tracks.isEmpty())
    return false;
  pullFillerDeckStatuses();
  const FillerTransitionPlan plan = planFillerManualTransition(
      filler_.tracks, filler_.consumedA, filler_.consumedB, fromDeckA, filler_.deckA.status, filler_.deckB.status,
      filler_.deckA.index, filler_.deckB.index, filler_.autoTransitionSeconds);
  if (!plan.changed) return false;
  const bool consumes = filler_.trackBehavior == QLatin1String("delete");
  const FillerDeck& source = fromDeckA ? filler_.deckA : filler_.deckB;
  // source refers into filler_, so its index must be read before applyFillerTransitionPlan can
  // replace it. The plan above was already made with the consumed set as it stood before this
  // track was added.
  if (consumes && source.index >= 0) {
    FillerConsumedSet& consumed = fromDeckA ? filler_.consumedA : filler_.consumedB;
    const FillerConsumeResult result = consumeFillerTrack(filler_.tracks, consumed, source.index);
    if (result.changed) consumed = result.consumed;
  }
  applyFillerTransitionPlan(plan, fromDeckA, true);
  // The outgoing track was dealt with above, so finishAutomaticTransition must not consume it a
  // second time.
  fillerTransitionConsumesSource_ = false;
  if (consumes) {
    storeCurrentFillerPlaylist();
    syncFillerMembers();
    saveSettings(false);
  }
  runFillerTransitionAnimation(plan);
  return true;
}

void ZarnQtQuickOperatorState::finishAutomaticTransition() {
  pullFillerDeckStatuses();
  const bool fromDeckA = filler_.transitionFromDeckA;
  const FillerTransitionCompletionPlan plan = planFillerTransitionCompletion(
      filler_.automaticTransitionInProgress, fromDeckA, filler_.deckA.status, filler_.deckB.status);
  if (!plan.changed) return;
  filler_.deckA.status = plan.statusA;
  filler_.deckB.status = plan.statusB;
  // Consuming comes before prepareNextFillerTrack, which chooses with deck B's consumed set. When
  // deck B was the source, its finished track has to be recorded there before the next choice is
  // made.
  if (fillerTransitionConsumesSource_) {
    const FillerDeck& source = fromDeckA ? filler_.deckA : filler_.deckB;
    FillerConsumedSet& consumed = fromDeckA ? filler_.consumedA : filler_.consumedB;
    if (source.index >= 0) {
      const FillerConsumeResult result = consumeFillerTrack(filler_.tracks, consumed, source.index);
      if (result.changed) {
        consumed = result.consumed;
        storeCurrentFillerPlaylist();
      }
    }
  }
  fillerTransitionConsumesSource_ = false;
  // The paused source's player may still drain; that end of media is not a
  // finish of the music.
  fillerTransitionSettled_[fromDeckA ? 0 : 1] = true;
  if (plan.prepareNextTrack) prepareNextFillerTrack();
  filler_.automaticTransitionInProgress = false;
  syncFillerMembers();
  if (plan.persist) saveSettings(false);
  emit changed();
}

void ZarnQtQuickOperatorState::finishFillerDeck(bool deckA) {
  pullFillerDeckStatuses();
  if (filler_.automaticTransitionInProgress) {
    // The outgoing deck may run out while the crossfade is still moving, and the animation's end
    // completes the handover. With a transition from deck A, an end on A is ignored here, while an
    // end on B cancels the crossfade and is handled as an ordinary finish.
    if (filler_.transitionFromDeckA == deckA) return;
    cancelFillerAutomaticTransition();
    // The cancelled crossfade will not complete, so its pending consumption is dropped instead of
    // being left for a later transition.
    fillerTransitionConsumesSource_ = false;
  }
  FillerDeck& deck = deckA ? filler_.deckA : filler_.deckB;
  // Both conditions are needed. If the deck was started again after the crossfade it is no longer
  // paused, and its end of media is a real finish.
  if (fillerTransitionSettled_[deckA ? 0 : 1] && deck.status == fillerPaused()) return;
  fillerTransitionSettled_[deckA ? 0 : 1] = false;

  bool consumedNow = false;
  if (filler_.trackBehavior == QLatin1String("delete") && deck.index >= 0) {
    FillerConsumedSet& consumed = deckA ? filler_.consumedA : filler_.consumedB;
    const FillerConsumeResult result = consumeFillerTrack(filler_.tracks, consumed, deck.index);
    // A track that was already consumed changes nothing, so it is not stored or saved again, and
    // the finish plan hears consumedNow as false.
    if (result.changed) {
      consumed = result.consumed;
      storeCurrentFillerPlaylist();
      saveSettings(false);
      consumedNow = true;
    }
  }
  const bool mayContinue = fillerDeckMayContinue(deckA);
  // The finish plan is given deck B's index, and -1 means that no track is loaded. An empty deck B
  // is therefore filled before planning, so there can be a track to continue with.
  if (mayContinue && deckA && filler_.deckB.index < 0) prepareNextFillerTrack();
  const FillerFinishPlan plan =
      planFillerDeckFinish(filler_.tracks, filler_.consumedA, filler_.consumedB, deckA, mayContinue, consumedNow,
                           filler_.deckA.status, filler_.deckB.status, filler_.deckA.index, filler_.deckB.index);
  filler_.deckA.index = plan.indexA;
  filler_.deckB.index = plan.indexB;
  filler_.deckA.status = plan.statusA;
  filler_.deckB.status = plan.statusB;
  // The finished deck takes its planned times in either case. The other deck takes them only when
  // it is activated; otherwise it keeps its place.
  if (deckA || plan.activateA) {
    filler_.deckA.positionMilliseconds = plan.positionA;
    filler_.deckA.durationMilliseconds = plan.durationA;
  }
  if (!deckA || plan.activateB) {
    filler_.deckB.positionMilliseconds = plan.positionB;
    // When deck A finishes and B is activated without resetDurationB, B gets the new position but
    // keeps its known duration.
    if (plan.resetDurationB || !deckA) filler_.deckB.durationMilliseconds = plan.durationB;
  }
  if (plan.moveCrossfader) {
    filler_.crossfader = fillerCrossfader_ = plan.crossfader;
    for (FillerDeck* each : {&filler_.deckA, &filler_.deckB}) {
      each->manual = false;
      each->useCrossfader = true;
    }
  }
  // The indices and statuses must reach the members before the activations below, which load from
  // them.
  syncFillerMembers();
  if (plan.activateA) activateFillerMediaBufferForDeck(true, plan.rewindA);
  if (plan.activateB) activateFillerMediaBufferForDeck(false, plan.rewindB);
  if (plan.reschedulePreloads) scheduleFillerMediaPreloads();
  setFillerStatusLine(plan.message);
  if (plan.persist) saveSettings(false);
  emit changed();
}

}  // namespace zarn::qtquick
