// Reducers that start and pause background music as a whole and hand it
// from one deck to the other: the autoplay toggle, the start between
// singers, the automatic and the manual crossfade and the end of a
// crossfade. Pure; GUI thread.
#pragma once

#include <QString>
#include <QStringList>

#include "music/filler_state.h"

namespace zarn::qtquick {

// Result of both starting planners. The toggle reports a start through `starts`, the start between
// singers through `changed`, so a caller has to test the flag that belongs to the planner it
// called.
struct FillerStartPlan {
  bool changed = false;
  // Set by the toggle alone, when nothing is active and the list is empty; `message` then asks for
  // music.
  bool noTracks = false;
  bool starts = false;
  bool persist = false;
  QString mode;
  int deckAIndex = -1;
  // Stays negative when no unconsumed track was found for deck B, in which case `startOnDeckA` is
  // true.
  int deckBIndex = -1;
  // Both planners leave position and duration at 0, so deck B starts with nothing known about its
  // length.
  double deckBPositionMilliseconds = 0;
  double deckBDurationMilliseconds = 0;
  // Either -1 or 1 after a start; the default 0 remains in plans that start nothing.
  double crossfader = 0;
  QString statusA;
  QString statusB;
  bool activateA = false, activateB = false;
  bool rewindA = false, rewindB = false;
  bool reschedulePreloads = false;
  bool startOnDeckA = true;
  QString message;
};

// Serves both directions and both crossfades. The activate, rewind and reset flags are set for the
// incoming deck only, and the outgoing deck keeps its index and status.
struct FillerTransitionPlan {
  bool changed = false;
  int deckAIndex = -1;
  int deckBIndex = -1;
  QString statusA;
  QString statusB;
  double deckAPositionMilliseconds = 0, deckADurationMilliseconds = 0;
  double deckBPositionMilliseconds = 0, deckBDurationMilliseconds = 0;
  // Set when the incoming deck's duration no longer holds. An automatic crossfade onto a track
  // deck B already had leaves it false.
  bool resetDurationA = false, resetDurationB = false;
  bool activateA = false, activateB = false;
  bool rewindA = false, rewindB = false;
  bool reschedulePreloads = false;
  // Runs from -1 to 1 for A to B and from 1 to -1 for B to A. Both ends stay 0 in an unchanged
  // plan.
  double crossfaderStart = 0;
  double crossfaderEnd = 0;
  // Can be 0, so whoever runs the crossfade must cope with an immediate one.
  int durationMilliseconds = 0;
  QString message;
};

// The field order matters, because the planner fills this struct by position.
struct FillerTransitionCompletionPlan {
  bool changed = false;
  QString statusA;
  QString statusB;
  bool prepareNextTrack = false;
  bool persist = false;
};

FillerStartPlan planFillerAutoplayToggle(const QStringList& tracks, int deckAIndex, const FillerConsumedSet& consumedB,
                                         const QString& mode, const QString& statusA, const QString& statusB,
                                         bool autoplayStartsOnDeckB, int deckBIndex);
FillerStartPlan planFillerBetweenSingersStart(const QStringList& tracks, const FillerConsumedSet& consumedB,
                                              const QString& mode, int deckAIndex, bool autoplayStartsOnDeckB,
                                              int deckBIndex);
// `seconds`: autoTransitionSeconds / 2 for the automatic crossfade, the
// whole autoTransitionSeconds for the manual one.
FillerTransitionPlan planFillerAutoTransition(const QStringList& tracks, const FillerConsumedSet& consumedA,
                                              const FillerConsumedSet& consumedB, bool fromDeckA,
                                              const QString& statusA, const QString& statusB, int indexA,
                                              int indexB, double seconds);
FillerTransitionPlan planFillerManualTransition(const QStringList& tracks, const FillerConsumedSet& consumedA,
                                                const FillerConsumedSet& consumedB, bool fromDeckA,
                                                const QString& statusA, const QString& statusB, int indexA,
                                                int indexB, double seconds);
// `fromDeckA` must be the direction the crossfade started with, as it decides which deck is
// paused. With no transition in progress the statuses come back untouched.
FillerTransitionCompletionPlan planFillerTransitionCompletion(bool transitionInProgress, bool fromDeckA,
                                                              const QString& statusA, const QString& statusB);

}  // namespace zarn::qtquick
