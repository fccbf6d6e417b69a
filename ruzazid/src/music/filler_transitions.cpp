/*
 * Turns the current track list, consumed sets, deck indexes and status strings into plan values,
 * and touches neither media nor timers itself. Two planners start both decks through
 * `chooseStartingDeck` and `startDecks`, which settle who sounds first and where the crossfader
 * stands. The two crossfade planners begin from a copy of the caller's state and change it only
 * once a target track is found. They leave the outgoing deck's status alone;
 * `planFillerTransitionCompletion` pauses that deck when the crossfade ends, so the caller has to
 * remember the direction until then.
 */
#include "music/filler_transitions.h"

#include "music/filler_track_choice.h"
#include "music/filler_transport.h"

namespace zarn::qtquick {
namespace {

bool validPosition(const QStringList& tracks, int index) { return index >= 0 && index < tracks.size(); }

// Deck positions and the starting deck of a start: deck B only when asked
// and it has (or can get) a track it has not consumed.
void chooseStartingDeck(FillerStartPlan& plan, const QStringList& tracks, const FillerConsumedSet& consumedB,
                        int deckAIndex, bool autoplayStartsOnDeckB, int deckBIndex) {
  // Falls back to 0, which is a real track only in a non-empty list, so both callers return before
  // this on an empty one. With 5 tracks, a deck A index of 7 or -1 becomes 0.
  plan.deckAIndex = validPosition(tracks, deckAIndex) ? deckAIndex : 0;
  if (autoplayStartsOnDeckB && validPosition(tracks, deckBIndex) && !consumedB.contains(tracks.at(deckBIndex))) {
    plan.deckBIndex = deckBIndex;
    plan.startOnDeckA = false;
    return;
  }
  // Deck B's old index is dropped here and searched anew from deck A's track. A negative result
  // means no track was found, and then deck A starts even if deck B was asked for.
  plan.deckBIndex = nextUnconsumedFillerTrack(tracks, consumedB, plan.deckAIndex);
  plan.startOnDeckA = !(autoplayStartsOnDeckB && plan.deckBIndex >= 0);
}

// The crossfader stands at -1 for deck A alone and 1 for deck B alone. Both decks are activated,
// so the waiting one is prepared too; `otherStatus` is its status, paused for the toggle and idle
// between singers.
void startDecks(FillerStartPlan& plan, const QString& otherStatus) {
  plan.statusA = plan.startOnDeckA ? fillerFadingIn() : otherStatus;
  plan.statusB = plan.startOnDeckA ? otherStatus : fillerFadingIn();
  plan.crossfader = plan.startOnDeckA ? -1 : 1;
  plan.activateA = plan.activateB = true;
  plan.reschedulePreloads = true;
}

// Called only after a target has been accepted, because `changed` tells the caller to act on the
// plan. A `seconds` of 2.5 gives 2500 ms, and a negative one gives 0.
void finishTransition(FillerTransitionPlan& plan, double seconds) {
  plan.changed = true;
  plan.reschedulePreloads = true;
  plan.durationMilliseconds = fillerTimerMilliseconds(seconds);
}

// Carries the caller's values through, so a refused transition reports the real state and not the
// struct defaults of -1 and empty statuses.
FillerTransitionPlan unchangedTransition(const QString& statusA, const QString& statusB, int indexA, int indexB) {
  FillerTransitionPlan plan;
  plan.deckAIndex = indexA;
  plan.deckBIndex = indexB;
  plan.statusA = statusA;
  plan.statusB = statusB;
  return plan;
}

}  // namespace

FillerStartPlan planFillerAutoplayToggle(const QStringList& tracks, int deckAIndex, const FillerConsumedSet& consumedB,
                                         const QString& mode, const QString& statusA, const QString& statusB,
                                         bool autoplayStartsOnDeckB, int deckBIndex) {
  FillerStartPlan plan;
  plan.mode = mode;
  plan.deckAIndex = deckAIndex;
  plan.deckBIndex = deckBIndex;
  plan.statusA = statusA;
  plan.statusB = statusB;
  // A deck that is fading out still counts as active, so a toggle during a fade-out pauses the
  // music and does not start it again.
  if (isFillerDeckActive(statusA) || isFillerDeckActive(statusB)) {
    // An idle deck stays idle: A "playing" and B "idle" become "paused" and "idle".
    if (statusA != fillerIdle()) plan.statusA = fillerPaused();
    if (statusB != fillerIdle()) plan.statusB = fillerPaused();
    plan.message = QStringLiteral("Music autoplay paused");
    return plan;
  }
  if (tracks.isEmpty()) {
    plan.noTracks = true;
    plan.message = QStringLiteral("Choose Music first");
    return plan;
  }
  // `planFillerDeckProgress` lets a transition fall due only in "between" or "continuous", so a
  // start from "off" or "manual" has to switch the mode or the decks would not hand over by
  // themselves.
  if (mode == QLatin1String("off") || mode == QLatin1String("manual")) plan.mode = QStringLiteral("between");
  chooseStartingDeck(plan, tracks, consumedB, deckAIndex, autoplayStartsOnDeckB, deckBIndex);
  startDecks(plan, fillerPaused());
  // Both decks start from the beginning; the start between singers leaves the rewind flags unset.
  plan.rewindA = plan.rewindB = true;
  plan.starts = true;
  plan.persist = true;
  plan.message = QStringLiteral("Music autoplay playing");
  return plan;
}

FillerStartPlan planFillerBetweenSingersStart(const QStringList& tracks, const FillerConsumedSet& consumedB,
                                              const QString& mode, int deckAIndex, bool autoplayStartsOnDeckB,
                                              int deckBIndex) {
  FillerStartPlan plan;
  plan.mode = mode;
  plan.deckAIndex = deckAIndex;
  plan.deckBIndex = deckBIndex;
  // In this early return the statuses are still empty strings, so the caller may use them only
  // when `changed` is true.
  if (tracks.isEmpty() || (mode != QLatin1String("between") && mode != QLatin1String("continuous"))) return plan;
  plan.changed = true;
  chooseStartingDeck(plan, tracks, consumedB, deckAIndex, autoplayStartsOnDeckB, deckBIndex);
  startDecks(plan, fillerIdle());
  return plan;
}

FillerTransitionPlan planFillerAutoTransition(const QStringList& tracks, const FillerConsumedSet& consumedA,
                                              const FillerConsumedSet& consumedB, bool fromDeckA,
                                              const QString& statusA, const QString& statusB, int indexA,
                                              int indexB, double seconds) {
  FillerTransitionPlan plan = unchangedTransition(statusA, statusB, indexA, indexB);
  if (tracks.isEmpty()) return plan;
  if (fromDeckA) {
    if (!isFillerDeckAudible(statusA)) return plan;
    // A track already set on deck B is kept along with its known duration. Only an empty deck B
    // gets a search and a duration reset.
    if (indexB < 0) {
      plan.deckBIndex = indexA >= 0 ? nextUnconsumedFillerTrack(tracks, consumedB, indexA) : -1;
      // Builds a fresh plan because `deckBIndex` has just been overwritten by the failed search.
      if (plan.deckBIndex < 0) return unchangedTransition(statusA, statusB, indexA, indexB);
      plan.resetDurationB = true;
    }
    plan.crossfaderStart = -1;
    plan.crossfaderEnd = 1;
    plan.statusB = fillerPlaying();
    plan.activateB = true;
    plan.message = QStringLiteral("Crossfading from Music deck A to B");
  } else {
    if (indexB < 0 || !isFillerDeckAudible(statusB)) return plan;
    // Unlike the hand-over from A, this one ignores the track deck A holds and looks for a new
    // one, starting from deck B's position.
    const int target = nextUnconsumedFillerTrack(tracks, consumedA, indexB);
    if (target < 0) return plan;
    plan.deckAIndex = target;
    plan.crossfaderStart = 1;
    plan.crossfaderEnd = -1;
    plan.statusA = fillerPlaying();
    plan.resetDurationA = true;
    plan.activateA = true;
    plan.message = QStringLiteral("Crossfading from Music deck B to A");
  }
  finishTransition(plan, seconds);
  return plan;
}

FillerTransitionPlan planFillerManualTransition(const QStringList& tracks, const FillerConsumedSet& consumedA,
                                                const FillerConsumedSet& consumedB, bool fromDeckA,
                                                const QString& statusA, const QString& statusB, int indexA,
                                                int indexB, double seconds) {
  FillerTransitionPlan plan = unchangedTransition(statusA, statusB, indexA, indexB);
  // Only a playing or fading-in deck can hand over; one that is fading out, paused or idle leaves
  // everything unchanged.
  if (tracks.isEmpty() || !isFillerDeckAudible(fromDeckA ? statusA : statusB)) return plan;
  if (fromDeckA) {
    // The incoming deck's own track wins while its index is inside the list, and the search is the
    // fallback. With 6 tracks, indexA 2 and indexB 4 the target is 4; with indexB -1 the search
    // starts from 2.
    const int target = validPosition(tracks, indexB) ? indexB
                       : indexA >= 0                 ? nextUnconsumedFillerTrack(tracks, consumedB, indexA)
                                                     : -1;
    // Fading a track into itself is refused: if both decks stand on index 0, nothing changes.
    if (target < 0 || target == indexA) return plan;
    plan.deckBIndex = target;
    plan.statusB = fillerPlaying();
    plan.resetDurationB = true;
    // The incoming track is rewound, whereas the automatic crossfade lets it run from where it
    // stands.
    plan.activateB = plan.rewindB = true;
    plan.crossfaderStart = -1;
    plan.crossfaderEnd = 1;
    plan.message = QStringLiteral("Manually transitioning from Music deck A to B");
  } else {
    const int target = validPosition(tracks, indexA) ? indexA : nextUnconsumedFillerTrack(tracks, consumedA, indexB);
    if (target < 0 || target == indexB) return plan;
    plan.deckAIndex = target;
    plan.statusA = fillerPlaying();
    plan.resetDurationA = true;
    plan.activateA = plan.rewindA = true;
    plan.crossfaderStart = 1;
    plan.crossfaderEnd = -1;
    plan.message = QStringLiteral("Manually transitioning from Music deck B to A");
  }
  finishTransition(plan, seconds);
  return plan;
}

FillerTransitionCompletionPlan planFillerTransitionCompletion(bool transitionInProgress, bool fromDeckA,
                                                              const QString& statusA, const QString& statusB) {
  // Filled by position: changed, both statuses, `prepareNextTrack`, `persist`. The last two are
  // both bool, so swapping them in the struct would compile and silently change the meaning here.
  FillerTransitionCompletionPlan plan{false, statusA, statusB, false, false};
  if (!transitionInProgress) return plan;
  (fromDeckA ? plan.statusA : plan.statusB) = fillerPaused();
  plan.changed = true;
  plan.persist = true;
  // Deck B needs a new track only once it has played out. The automatic hand-over from A reuses
  // whatever deck B holds, while the one from B picks deck A's track itself.
  plan.prepareNextTrack = !fromDeckA;
  return plan;
}

}  // namespace zarn::qtquick
