/*
 * Turns a requested setting into the value to keep, with flags for whether it changed and should
 * be saved and, for some settings, a text for the operator. Clamping or normalising comes before
 * the comparison, so a request that ends up at the current value counts as no change. Two small
 * helpers make that comparison for the plain settings, and the mode and equaliser planners add the
 * follow-up work for the decks. The equaliser reset, the view cycle and the dialog plan report
 * their result without comparing.
 */
#include "music/filler_settings.h"

#include <cmath>

#include "music/filler_transport.h"

namespace zarn::qtquick {
namespace {

// A current value that is not a number always counts as changed.
bool numberChanged(double current, double value) { return !(std::abs(value - current) < 1e-4); }

// Expects a value that is already clamped. The value is filled in even when unchanged: going from
// 0.5 to 0.50005 is below the threshold, yet the plan carries 0.50005.
FillerSettingPlan<double> numberPlan(double current, double value) {
  FillerSettingPlan<double> plan;
  plan.value = value;
  plan.changed = numberChanged(current, value);
  plan.persist = plan.changed;
  return plan;
}

// Compares exactly, which suits texts and flags; doubles go through numberPlan for its tolerance.
template <class T>
FillerSettingPlan<T> valuePlan(const T& current, const T& value) {
  FillerSettingPlan<T> plan;
  plan.value = value;
  plan.changed = value != current;
  plan.persist = plan.changed;
  return plan;
}

QString fromCore(const char* text) { return QString::fromUtf8(text); }

// 0.456 becomes "46". The integer cast also keeps a tiny negative fraction from showing as "-0".
QString percent(double fraction) { return QString::number(static_cast<qint64>(std::round(fraction * 100.0))); }

}  // namespace

FillerSettingPlan<double> planFillerCrossfader(double current, double requested) {
  FillerSettingPlan<double> plan = numberPlan(current, zarn_clamp_filler_crossfader(requested));
  if (plan.changed) {
    // The crossfader itself can be negative, as the single deck mode plans -1, so the text shows
    // deck B's share instead.
    plan.status = QStringLiteral("Music crossfader %1%").arg(percent(zarn_crossfader_deck_b_share(plan.value)));
  }
  return plan;
}

FillerSettingPlan<QString> planFillerCrossfaderCurve(const QString& current, const QString& requested) {
  return valuePlan(current, fromCore(zarn_normalize_crossfader_curve(requested.toUtf8().constData())));
}

FillerSettingPlan<double> planFillerVolume(double current, double requested) {
  FillerSettingPlan<double> plan = numberPlan(current, zarn_clamp_volume(requested, zarn_default_music_volume()));
  if (plan.changed) plan.status = fillerVolumeStatusText(plan.value);
  return plan;
}

QString fillerVolumeStatusText(double value) { return QStringLiteral("Music volume %1%").arg(percent(value)); }

// Uses the same clamp as the music volume but passes the unit scale as its default, and gives no
// status text.
FillerSettingPlan<double> planFillerDeckGain(double current, double requested) {
  return numberPlan(current, zarn_clamp_volume(requested, zarn_default_unit_scale()));
}

FillerSettingPlan<double> planFillerFadeSeconds(double current, double requested) {
  return numberPlan(current, zarn_clamp_filler_fade_seconds(requested));
}

FillerSettingPlan<bool> planFillerFlagChange(bool current, bool requested) { return valuePlan(current, requested); }

FillerModePlan planFillerMode(const QString& requested, const QString& current) {
  FillerModePlan plan;
  plan.value = fromCore(zarn_normalize_filler_mode(requested.toUtf8().constData()));
  // isOff is still false here, so asking for "off" while already off does not stop the decks
  // again.
  if (plan.value == current) return plan;
  plan.changed = true;
  plan.persist = true;
  plan.isOff = plan.value == QLatin1String("off");
  plan.status = QStringLiteral("Music mode: %1").arg(plan.value);
  return plan;
}

FillerDeckModePlan planFillerDeckMode(const QString& requested, const QString& current, const QString& statusA) {
  FillerDeckModePlan plan;
  // Only "single", in any case, selects single; any other text means dual.
  const bool single = requested.compare(QLatin1String("single"), Qt::CaseInsensitive) == 0;
  plan.value = single ? QStringLiteral("single") : QStringLiteral("dual");
  plan.changed = plan.value != current;
  plan.persist = plan.changed;
  // Depends on the result and not on changed, so asking for single again idles and rewinds deck B
  // again.
  if (single) {
    plan.idleDeckB = true;
    plan.deckBStatus = QStringLiteral("idle");
    plan.activateB = plan.rewindB = true;
    plan.reschedulePreloads = true;
    // The crossfader moves only while deck A is active; otherwise it stays where the operator left
    // it.
    if (isFillerDeckActive(statusA)) {
      plan.moveCrossfader = true;
      plan.crossfader = -1;
    }
  }
  return plan;
}

FillerSettingPlan<QString> planFillerTrackBehavior(const QString& current, const QString& requested) {
  // Deletion needs the exact word, in any case; unknown text falls back to keeping the track.
  const bool remove = requested.compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0;
  return valuePlan(current, remove ? QStringLiteral("delete") : QStringLiteral("retain"));
}

FillerLabelModePlan planFillerCommandLabelMode(const QString& current, const QString& requested) {
  FillerLabelModePlan plan;
  // Case matters here, unlike in the deck mode and track behaviour: "Text" becomes "both".
  const bool kept = requested == QLatin1String("text") || requested == QLatin1String("icon");
  // Assigns only the base part of the record, so labelsChanged has to be set separately
  // afterwards.
  static_cast<FillerSettingPlan<QString>&>(plan) = valuePlan(current, kept ? requested : QStringLiteral("both"));
  plan.labelsChanged = plan.changed;
  return plan;
}

FillerEqualizerPlan planFillerDeckEqualizerBandGain(bool isDeckB, const QList<double>& gains, int band,
                                                    double gainDb) {
  FillerEqualizerPlan plan;
  plan.gains = gains;
  // An unknown band leaves valid false and returns the gains as they came.
  if (band < 0 || band >= gains.size()) return plan;
  plan.valid = true;
  const double gain = zarn_clamp_equalizer_gain_db(gainDb);
  // A valid request without a change ends here with processorGains empty, so apply those only when
  // changed is set.
  if (!numberChanged(gains.at(band), gain)) return plan;
  plan.changed = true;
  plan.gains[band] = gain;
  plan.processorGains = fillerEqualizerProcessorGains(plan.gains);
  plan.persist = true;
  // Bands count from 0 in the code and from 1 in the text: band 0 reads as band 1.
  plan.message = QStringLiteral("Deck %1 EQ band %2 set to %3 dB")
                     .arg(fillerDeckLetter(!isDeckB))
                     .arg(band + 1)
                     .arg(gain, 0, 'f', 1);
  return plan;
}

// Always reports a change, so flat gains are saved and applied even if the deck was flat already.
FillerEqualizerPlan planFillerDeckEqualizerReset(bool isDeckB, int bandCount) {
  FillerEqualizerPlan plan;
  plan.valid = true;
  plan.changed = true;
  // A negative count gives an empty list. The processor list can be the same one, since half of
  // zero is zero.
  plan.gains = QList<double>(std::max(bandCount, 0), 0.0);
  plan.processorGains = plan.gains;
  plan.persist = true;
  plan.message = QStringLiteral("Deck %1 EQ reset to flat").arg(fillerDeckLetter(!isDeckB));
  return plan;
}

QList<double> fillerEqualizerProcessorGains(const QList<double>& gains) {
  QList<double> processor;
  processor.reserve(gains.size());
  // Halves first and clamps afterwards: a shown 6 dB reaches the clamp as 3 dB.
  for (double gain : gains) processor.append(zarn_clamp_equalizer_gain_db(gain * 0.5));
  return processor;
}

FillerSettingPlan<bool> planShowFillerDeckEqualizer(bool current, bool requested) {
  FillerSettingPlan<bool> plan = valuePlan(current, requested);
  if (plan.changed) plan.status = requested ? QStringLiteral("Music deck EQ visible") : QStringLiteral("Music deck EQ hidden");
  return plan;
}

// Steps A+EQ, EQ+B, A+B and back to A+EQ. For the cycle to close, the two deck arguments must be
// the equaliser flags of the previous plan. Any other combination, such as both visible, starts
// again at A+EQ.
FillerViewCyclePlan planFillerDeckViewCycle(bool showDeckEqualizer, bool deckAVisible, bool deckBVisible) {
  FillerViewCyclePlan plan;
  if (showDeckEqualizer && deckAVisible && !deckBVisible) {
    plan.showDeckEqualizer = true;
    plan.deckBEqualizerVisible = true;
    plan.message = QStringLiteral("Music view: EQ+B");
  } else if (showDeckEqualizer && !deckAVisible && deckBVisible) {
    // The record's defaults already hide both equalisers, so only the text is set.
    plan.message = QStringLiteral("Music view: A+B");
  } else {
    plan.showDeckEqualizer = true;
    plan.deckAEqualizerVisible = true;
    plan.message = QStringLiteral("Music view: A+EQ");
  }
  return plan;
}

// The current value is ignored: repeating a request reports a change and its text again. persist
// stays false.
FillerSettingPlan<bool> planFillerDialogVisibility(bool, bool requested) {
  FillerSettingPlan<bool> plan;
  plan.changed = true;
  plan.value = requested;
  plan.status = requested ? QStringLiteral("Music visible") : QStringLiteral("Music hidden");
  return plan;
}

}  // namespace zarn::qtquick
