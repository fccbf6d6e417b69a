// Reducers that move one background-music deck through its transport
// states ("idle", "paused", "playing", "fadingIn", "fadingOut"): load,
// eject, play and pause, stop, errors, the fade timers, the fade-out when a
// singer starts, the end of a track and the position reports that arm the
// automatic transition. Pure; GUI thread.
#pragma once

#include <QString>
#include <QStringList>

#include "music/filler_state.h"

namespace zarn::qtquick {

struct FillerDeckPlan {
  bool changed = false;
  int index = -1;
  QString status;
  double positionMilliseconds = 0;
  double durationMilliseconds = 0;
  bool activateMedia = false;
  bool rewind = false;
  bool startFadeIn = false;
  bool reschedulePreloads = false;
  bool persist = false;
  QString message;
};

struct FillerPlayPausePlan {
  bool changed = false;
  bool noTracks = false;
  int index = -1;
  QString status;
  bool activateMedia = false;
  bool reschedulePreloads = false;
  bool startFadeIn = false;
  QString message;
};

struct FillerDecksStopPlan {
  QString statusA = QStringLiteral("idle");
  QString statusB = QStringLiteral("idle");
  double positionA = 0, durationA = 0, positionB = 0, durationB = 0;
  bool activateA = true, rewindA = true, activateB = true, rewindB = true;
  QString message = QStringLiteral("Music decks stopped");
};

struct FillerDeckErrorPlan {
  QString status;
  QString message;
};

struct FillerFadePlan {
  bool changed = false;
  QString status;
  int timerMilliseconds = 0;
};

struct FillerFadeOutAllPlan {
  QString statusA;
  QString statusB;
  bool deckAChanged = false;
  bool deckBChanged = false;
};

struct FillerFinishPlan {
  int indexA = -1, indexB = -1;
  QString statusA, statusB;
  double positionA = 0, durationA = 0, positionB = 0, durationB = 0;
  bool moveCrossfader = false;
  double crossfader = 0;
  bool activateA = false, rewindA = false, activateB = false, rewindB = false;
  bool resetDurationB = false;
  bool reschedulePreloads = true;
  bool persist = true;
  QString message;
};

struct FillerProgressPlan {
  double positionMilliseconds = 0;
  double durationMilliseconds = 0;
  bool transitionDue = false;
};

bool isFillerDeckAudible(const QString& status);
bool isFillerDeckActive(const QString& status);
QString fillerTrackAt(const QStringList& tracks, int index);
QString fillerDeckTitle(const QStringList& tracks, int index, const QString& fallback);

FillerDeckPlan planFillerDeckLoad(int index, int trackCount, const QString& deckStatus, const QString& path,
                                  bool isDeckA);
FillerDeckPlan planFillerDeckEject(bool isDeckA);
FillerPlayPausePlan planFillerDeckPlayPause(int trackCount, int deckIndex, const QString& deckStatus,
                                            double fadeOutSeconds, bool isDeckA);
FillerDeckPlan planFillerDeckStop(bool isDeckA);
FillerDecksStopPlan planFillerDecksStop();
FillerDeckErrorPlan planFillerDeckError(bool isDeckA, const QString& message);
FillerFadePlan planFillerDeckFadeIn(const QString& deckStatus, double fadeInSeconds);
FillerFadePlan planFillerDeckFadeInComplete(const QString& deckStatus);
FillerFadePlan planFillerDeckFadeOutComplete(const QString& deckStatus);
FillerFadeOutAllPlan planFillerFadeOutAll(const QString& statusA, const QString& statusB);
// `continueMusic`: background music goes on after this track; `consumedNow`:
// the finished track was just consumed. A deck B finish whose deck A finds
// no track is planned as not continuing, so no deck claims to play silence.
FillerFinishPlan planFillerDeckFinish(const QStringList& tracks, const FillerConsumedSet& consumedA,
                                      const FillerConsumedSet& consumedB, bool deckAFinished, bool continueMusic,
                                      bool consumedNow, const QString& statusA, const QString& statusB, int indexA,
                                      int indexB);
FillerProgressPlan planFillerDeckProgress(double positionMilliseconds, double durationMilliseconds,
                                          bool autoTransitionEnabled, bool autoFadeEnabled, const QString& mode,
                                          double leadSeconds, bool transitionInProgress, const QString& deckStatus);

// Shared with the transition reducers.
QString fillerDeckLetter(bool isDeckA);
int fillerTimerMilliseconds(double seconds);

}  // namespace zarn::qtquick
