/*
 * Works out what a position report changes, where a seek or jog lands, and the message for each.
 * Nothing is kept between calls: the stored values and the last publication time come in with the
 * inputs, and the comparisons rest on them. Positions are in milliseconds, jogs in seconds.
 */
#include "playback/playback_position_plan.h"

#include <algorithm>
#include <cmath>

namespace zarn::qtquick {
namespace {

constexpr double kDayMilliseconds = 86400000.0;
constexpr qint64 kPublishInterval = 100;
constexpr double kRecoveryStep = 3000.0;
constexpr double kFractionStep = 0.002;

}  // namespace

PlaybackProgressPlan planPlaybackProgress(const PlaybackProgressInputs& in) {
  PlaybackProgressPlan plan;
  const bool valid =
      std::isfinite(in.reportedPosition) && std::isfinite(in.reportedDuration) && in.reportedDuration > 0;
  if (!valid) {
    // Without a usable duration the position has no upper bound to clamp to, so a positive one is
    // kept as reported and the fraction is 0.
    plan.position = std::isfinite(in.reportedPosition) && in.reportedPosition > 0 ? in.reportedPosition : 0;
    plan.duration = 0;
    plan.fraction = 0;
    plan.changed = plan.position != in.storedPosition || plan.duration != in.storedDuration ||
                   plan.fraction != in.storedFraction;
  } else {
    plan.position = std::clamp(in.reportedPosition, 0.0, in.reportedDuration);
    plan.duration = in.reportedDuration;
    plan.fraction = std::clamp(in.reportedPosition / in.reportedDuration, 0.0, 1.0);
    plan.changed = plan.position != in.storedPosition || plan.duration != in.storedDuration;
    // Measured from the last recovery position, not the stored one, so small steps add up to 3000
    // ms; a jump back counts too.
    plan.recoveryMoved = std::abs(plan.position - in.lastRecoveryPosition) >= kRecoveryStep;
    if (std::abs(plan.fraction - in.storedFraction) >= kFractionStep) plan.changed = true;
  }
  plan.publish = plan.changed;
  // While playing, with the last publication at 1000, a change at 1060 is held back and one at
  // 1100 goes out. `changed` stays true either way, and a paused player publishes at once.
  if (plan.publish && in.playing && in.lastPublish >= 0 && in.now - in.lastPublish < kPublishInterval)
    plan.publish = false;
  plan.republishControls = plan.publish && (in.crossfadeEnabled || in.deckFadingOut);
  return plan;
}

SeekPlan planSeek(bool songLoaded, double position, double duration) {
  SeekPlan plan;
  if (!songLoaded) {
    plan.message = QStringLiteral("No loaded song to seek");
    return plan;
  }
  const double bound = duration > 0 ? duration : kDayMilliseconds;
  plan.accepted = true;
  plan.position = std::clamp(std::isfinite(position) ? position : 0.0, 0.0, bound);
  plan.message = QStringLiteral("Playback moved to %1").arg(playbackClockText(plan.position));
  return plan;
}

JogPlan planJog(double seconds, double position) {
  JogPlan plan;
  plan.seconds = std::clamp(std::isfinite(seconds) ? seconds : 0.0, -3600.0, 3600.0);
  // The target is not clamped: -10 seconds from 4000 gives -6000, which planSeek would bring to 0.
  plan.target = position + plan.seconds * 1000.0;
  const long long whole = std::llround(std::abs(plan.seconds));
  plan.message = plan.seconds < 0 ? QStringLiteral("Jogged back %1 seconds").arg(whole)
                                  : QStringLiteral("Jogged forward %1 seconds").arg(whole);
  return plan;
}

QString playbackClockText(double milliseconds) {
  // Whole seconds are cut, not rounded: 59999 gives "0:59", and 3725000 gives "1:02:05".
  const qint64 total = std::isfinite(milliseconds) && milliseconds > 0 ? static_cast<qint64>(milliseconds / 1000.0) : 0;
  const qint64 hours = total / 3600;
  const qint64 minutes = (total / 60) % 60;
  const qint64 seconds = total % 60;
  if (hours > 0)
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

}  // namespace zarn::qtquick
