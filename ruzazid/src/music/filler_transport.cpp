/*
 * Computes the next state of a deck from its current status, track index and settings, and returns
 * it as a plan for the caller to carry out. A deck that starts goes to "fadingIn" and reaches
 * "playing" when the fade-in timer reports back; a pause goes through "fadingOut" to "paused" in
 * the same way. Those completions check the status first, so a timer that fires after the deck has
 * moved on changes nothing. Progress reports decide when an automatic crossfade is due, and a
 * track that runs to its end is handled by `planFillerDeckFinish`.
 */
#include "music/filler_transport.h"

#include <QFileInfo>

#include <cmath>
#include <limits>

#include "music/filler_track_choice.h"

namespace zarn::qtquick {
namespace {

// NaN, infinite and negative values become 0, so later arithmetic sees only finite, non-negative
// numbers.
double reported(double value) { return (std::isfinite(value) && value > 0) ? value : 0.0; }

}  // namespace

QString fillerDeckLetter(bool isDeckA) { return isDeckA ? QStringLiteral("A") : QStringLiteral("B"); }

// Infinity and NaN count as 0 and not as the longest time. The limit is applied while the value is
// still a double, because converting one outside the int range is undefined: 3,000,000 seconds
// would be 3,000,000,000 ms and becomes 2,147,483,647.
int fillerTimerMilliseconds(double seconds) {
  const double milliseconds = std::round((std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0) * 1000.0);
  return static_cast<int>(std::min(milliseconds, double(std::numeric_limits<int>::max())));
}

// Excludes "fadingOut", so such a deck cannot start a crossfade and a press on play brings it back
// in.
bool isFillerDeckAudible(const QString& status) { return status == fillerPlaying() || status == fillerFadingIn(); }

bool isFillerDeckActive(const QString& status) { return isFillerDeckAudible(status) || status == fillerFadingOut(); }

// Any index is allowed, including the -1 of an empty deck; outside the list the result is an empty
// string.
QString fillerTrackAt(const QStringList& tracks, int index) {
  return (index >= 0 && index < tracks.size()) ? tracks.at(index) : QString();
}

QString fillerDeckTitle(const QStringList& tracks, int index, const QString& fallback) {
  const QString path = fillerTrackAt(tracks, index);
  return path.isEmpty() ? fallback : QFileInfo(path).fileName();
}

FillerDeckPlan planFillerDeckLoad(int index, int trackCount, const QString& deckStatus, const QString& path,
                                  bool isDeckA) {
  FillerDeckPlan plan;
  // The returned plan has an empty status, so it must not be applied unless `changed` is set.
  if (index < 0 || index >= trackCount) return plan;
  plan.changed = true;
  plan.index = index;
  // A sounding deck keeps sounding with a fresh fade-in; a silent one waits at the start.
  plan.status = isFillerDeckAudible(deckStatus) ? fillerFadingIn() : fillerPaused();
  plan.activateMedia = true;
  plan.rewind = true;
  plan.startFadeIn = plan.status == fillerFadingIn();
  plan.reschedulePreloads = true;
  plan.persist = true;
  plan.message = QStringLiteral("Loaded %1 on Music deck %2").arg(QFileInfo(path).fileName(), fillerDeckLetter(isDeckA));
  return plan;
}

// Asks for persisting but not for a rewind; a stop does the opposite.
FillerDeckPlan planFillerDeckEject(bool isDeckA) {
  FillerDeckPlan plan;
  plan.changed = true;
  plan.status = fillerIdle();
  plan.activateMedia = true;
  plan.persist = true;
  plan.message = QStringLiteral("Music deck %1 ejected").arg(fillerDeckLetter(isDeckA));
  return plan;
}

FillerPlayPausePlan planFillerDeckPlayPause(int trackCount, int deckIndex, const QString& deckStatus,
                                            double fadeOutSeconds, bool isDeckA) {
  FillerPlayPausePlan plan;
  if (trackCount <= 0) {
    plan.noTracks = true;
    plan.message = QStringLiteral("Choose Music first");
    return plan;
  }
  plan.changed = true;
  // A deck with no track yet takes the first one.
  plan.index = deckIndex < 0 ? 0 : deckIndex;
  if (isFillerDeckAudible(deckStatus)) {
    // Without a fade-out time no fade would ever finish, so the deck goes straight to "paused".
    // With one, `planFillerDeckFadeOutComplete` does that later.
    plan.status = fadeOutSeconds > 0 ? fillerFadingOut() : fillerPaused();
    plan.message = QStringLiteral("Music deck %1 pausing").arg(fillerDeckLetter(isDeckA));
  } else {
    // Also reached from "fadingOut", so a second press during a fade-out fades the deck in again.
    plan.status = fillerFadingIn();
    plan.startFadeIn = true;
    plan.message = QStringLiteral("Music deck %1 playing").arg(fillerDeckLetter(isDeckA));
  }
  plan.activateMedia = true;
  plan.reschedulePreloads = true;
  return plan;
}

FillerDeckPlan planFillerDeckStop(bool isDeckA) {
  FillerDeckPlan plan;
  plan.changed = true;
  plan.status = fillerIdle();
  plan.activateMedia = true;
  plan.rewind = true;
  plan.message = QStringLiteral("Music deck %1 stopped").arg(fillerDeckLetter(isDeckA));
  return plan;
}

// The whole result lies in the default values of `FillerDecksStopPlan`; changing one of them
// changes what a stop does.
FillerDecksStopPlan planFillerDecksStop() { return {}; }

// The two texts go in with a single `arg` call, so a "%1" inside the error detail is not taken for
// a placeholder. A message of blanks only yields "Music deck A error" with no colon.
FillerDeckErrorPlan planFillerDeckError(bool isDeckA, const QString& message) {
  const QString detail = message.trimmed();
  return {fillerIdle(), QStringLiteral("Music deck %1 error%2")
                    .arg(fillerDeckLetter(isDeckA), detail.isEmpty() ? QString() : QStringLiteral(": %1").arg(detail))};
}

// At least 1 ms, so a fade-in time of 0 still gives a timer that can run out and lead to
// "playing". The time is given even when `changed` is false.
FillerFadePlan planFillerDeckFadeIn(const QString& deckStatus, double fadeInSeconds) {
  return {deckStatus != fillerFadingIn(), fillerFadingIn(), std::max(1, fillerTimerMilliseconds(fadeInSeconds))};
}

FillerFadePlan planFillerDeckFadeInComplete(const QString& deckStatus) {
  if (deckStatus != fillerFadingIn()) return {false, deckStatus, 0};
  return {true, fillerPlaying(), 0};
}

FillerFadePlan planFillerDeckFadeOutComplete(const QString& deckStatus) {
  if (deckStatus != fillerFadingOut()) return {false, deckStatus, 0};
  return {true, fillerPaused(), 0};
}

FillerFadeOutAllPlan planFillerFadeOutAll(const QString& statusA, const QString& statusB) {
  // The flags are taken from the statuses as passed in, before either is overwritten. A deck
  // already fading out is flagged as well; idle and paused decks are left alone.
  FillerFadeOutAllPlan plan{statusA, statusB, isFillerDeckActive(statusA), isFillerDeckActive(statusB)};
  if (plan.deckAChanged) plan.statusA = fillerFadingOut();
  if (plan.deckBChanged) plan.statusB = fillerFadingOut();
  return plan;
}

FillerFinishPlan planFillerDeckFinish(const QStringList& tracks, const FillerConsumedSet& consumedA,
                                      const FillerConsumedSet& consumedB, bool deckAFinished, bool continueMusic,
                                      bool consumedNow, const QString& statusA, const QString& statusB, int indexA,
                                      int indexB) {
  FillerFinishPlan plan;
  plan.indexA = indexA;
  plan.indexB = indexB;
  plan.statusA = statusA;
  plan.statusB = statusB;
  bool advanced = false;
  if (deckAFinished) {
    plan.statusA = fillerPaused();
    // With no track on deck B nothing takes over, and deck A merely ends up paused.
    if (continueMusic && indexB >= 0) {
      advanced = true;
      plan.moveCrossfader = true;
      plan.crossfader = 1;
      plan.statusB = fillerPlaying();
      // Prepares deck A's following track, searched from the one deck B now plays; -1 is accepted,
      // since deck B carries the music. If the finished track was just consumed, the index is left
      // as the caller gave it.
      if (!consumedNow) plan.indexA = nextUnconsumedFillerTrack(tracks, consumedA, indexB);
      plan.activateA = plan.activateB = true;
    }
  } else {
    plan.statusB = fillerPaused();
    const int nextA = (continueMusic && indexB >= 0) ? nextUnconsumedFillerTrack(tracks, consumedA, indexB) : -1;
    // Without a track for deck A there is nothing to hand over to.
    if (nextA >= 0) {
      advanced = true;
      plan.indexA = nextA;
      plan.moveCrossfader = true;
      plan.crossfader = -1;
      plan.statusA = fillerPlaying();
      // Deck A's track has to be chosen first, because deck B's search starts from it. With indexB
      // 3 and nextA 4, deck B looks on from 4 for the track that follows.
      plan.indexB = nextUnconsumedFillerTrack(tracks, consumedB, nextA);
      plan.resetDurationB = true;
      plan.activateA = plan.activateB = true;
    }
  }
  // No deck took over, so neither branch activated anything; the finished deck is activated and
  // rewound here because its track has just been consumed.
  if (consumedNow && !advanced) {
    (deckAFinished ? plan.activateA : plan.activateB) = true;
    (deckAFinished ? plan.rewindA : plan.rewindB) = true;
  }
  plan.message = advanced ? QStringLiteral("Music autoplay advanced") : QStringLiteral("Music deck finished");
  return plan;
}

FillerProgressPlan planFillerDeckProgress(double positionMilliseconds, double durationMilliseconds,
                                          bool autoTransitionEnabled, bool autoFadeEnabled, const QString& mode,
                                          double leadSeconds, bool transitionInProgress, const QString& deckStatus) {
  FillerProgressPlan plan{reported(positionMilliseconds), reported(durationMilliseconds), false};
  const bool modeRuns = mode == QLatin1String("between") || mode == QLatin1String("continuous");
  // Only a fully "playing" deck qualifies, so a track still fading in does not trigger a
  // crossfade, nor does a report that arrives while one is running. The cleaned position and
  // duration are passed on, not the raw ones.
  plan.transitionDue = !transitionInProgress && deckStatus == fillerPlaying() &&
                       zarn_filler_transition_due(autoTransitionEnabled, autoFadeEnabled, modeRuns,
                                                  plan.positionMilliseconds, plan.durationMilliseconds,
                                                  leadSeconds) != 0;
  return plan;
}

}  // namespace zarn::qtquick
