/*
 * Turns occasional position reports into a time that can be read at each frame. anchor stores a
 * report and restarts the count, sample extrapolates from it and publishes, and reset jumps to a
 * position. A small gap between the shown time and a new report is kept as a correction that fades
 * out over the following samples.
 */
#include "zarn_presentation_clock.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kExtrapolationLimit = 250.0;
constexpr double kBlendMilliseconds = 100.0;
constexpr double kBlendWindowPerRate = 40.0;

// Position 1000 at rate 1.5 after 400 ms counts only 250 ms and gives 1375, or 1200 if that is the
// duration. A zero or non-finite duration sets no upper bound; an unusable rate counts as 1.
double extrapolate(double position, double rate, bool advancing, double duration, double elapsed) {
  const double p = std::isfinite(position) ? position : 0.0;
  const double r = std::isfinite(rate) && rate > 0 ? rate : 1.0;
  const double t = std::isfinite(elapsed) ? std::clamp(elapsed, 0.0, kExtrapolationLimit) : 0.0;
  double value = std::max((advancing ? t * r : 0.0) + p, 0.0);
  if (std::isfinite(duration) && duration > 0) value = std::min(duration, value);
  return value;
}

// The share of the correction still applied: 1 at the anchor, 0.5 after 50 ms, 0 from 100 ms on.
double decay(double elapsed) { return std::max(1.0 - elapsed / kBlendMilliseconds, 0.0); }

}  // namespace

ZarnPresentationClock::ZarnPresentationClock(QObject* parent) : QObject(parent) { timer_.start(); }

ZarnPresentationClock::~ZarnPresentationClock() = default;

double ZarnPresentationClock::elapsedMilliseconds() const {
  const qint64 nanoseconds = elapsedSource_ ? elapsedSource_(false) : timer_.nsecsElapsed();
  return static_cast<double>(nanoseconds) / 1'000'000.0;
}

void ZarnPresentationClock::restartTimer() {
  if (elapsedSource_) elapsedSource_(true);
  timer_.restart();
}

void ZarnPresentationClock::publish(double value) {
  if (value == sourceTime_) return;
  sourceTime_ = value;
  emit sourceTimeChanged();
}

void ZarnPresentationClock::anchor(double position, double rate, bool advancing, double duration) {
  const double elapsed = elapsedMilliseconds();
  // Must be computed before the fields below are overwritten, as it is the time the old anchor
  // would show now.
  const double shown =
      extrapolate(anchorPosition_, rate_, advancing_, duration_, elapsed) + decay(elapsed) * correction_;
  const double next = extrapolate(position, rate, false, duration, 0);
  const bool blend = advancing && advancing_ && std::isfinite(rate) && rate > 0 &&
                     std::abs(shown - next) <= rate * kBlendWindowPerRate;
  // Shown 1030 and reported 1010 at rate 1 differ by 20, within the window of 40, so 20 is kept;
  // 50 ms later a sample gives 1060 + 10 = 1070.
  correction_ = blend ? shown - next : 0.0;
  const bool advancingChangedNow = advancing != advancing_;
  anchorPosition_ = next;
  rate_ = rate;
  duration_ = duration;
  advancing_ = advancing;
  restartTimer();
  // While advancing, the next sample publishes instead.
  if (!advancing) publish(next);
  if (advancingChangedNow) emit advancingChanged();
}

void ZarnPresentationClock::reset(double position) {
  // Rate, duration and the advancing state stay as the last anchor set them.
  anchorPosition_ = extrapolate(position, rate_, false, duration_, 0);
  correction_ = 0;
  restartTimer();
  publish(anchorPosition_);
}

void ZarnPresentationClock::sample() {
  const double elapsed = elapsedMilliseconds();
  const double base = extrapolate(anchorPosition_, rate_, advancing_, duration_, elapsed);
  // With no elapsed time this call only clamps the blended value to 0 and the duration.
  publish(extrapolate(base + decay(elapsed) * correction_, 1.0, false, duration_, 0));
}
