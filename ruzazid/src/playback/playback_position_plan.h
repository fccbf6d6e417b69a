// Pure decisions of the karaoke position: what a progress report of the
// player stores and publishes, where a seek or a jog lands, and the
// texts they show.
#pragma once

#include <QString>

namespace zarn::qtquick {

struct PlaybackProgressInputs {
  double reportedPosition = 0;
  double reportedDuration = 0;
  double storedPosition = 0;
  double storedDuration = 0;
  double storedFraction = 0;
  double lastRecoveryPosition = 0;
  bool playing = false;
  bool crossfadeEnabled = false;
  bool deckFadingOut = false;
  // On a monotonic clock; lastPublish < 0 before the first publication.
  qint64 lastPublish = -1;
  qint64 now = 0;
};

struct PlaybackProgressPlan {
  double position = 0;
  double duration = 0;
  double fraction = 0;
  bool changed = false;
  bool recoveryMoved = false;
  bool publish = false;
  bool republishControls = false;
};

PlaybackProgressPlan planPlaybackProgress(const PlaybackProgressInputs& in);

struct SeekPlan {
  bool accepted = false;
  double position = 0;
  QString message;
};

// Bound: the duration when known, else 24 hours.
SeekPlan planSeek(bool songLoaded, double position, double duration);

struct JogPlan {
  double seconds = 0;
  double target = 0;
  QString message;
};

JogPlan planJog(double seconds, double position);

// "m:ss" below an hour, "h:mm:ss" from an hour on.
QString playbackClockText(double milliseconds);

}  // namespace zarn::qtquick
