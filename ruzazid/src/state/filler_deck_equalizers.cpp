// The background-music decks' equalisers and route volumes. Each deck's
// route gets half of the displayed band gains.
#include <QSettings>

#include <cmath>

#include "audio/equalizer_profile.h"
#include "music/filler_settings.h"
#include "zarn/setting_limits.h"
#include "audio/equalizer_gains.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

// Changes the band gains of one deck while keeping three places in step: the QVariant list member,
// the plain gains in filler_, and the deck's audio route if it exists. Band edits, shifts and
// resets stop early on a locked deck; otherwise they send their result through
// storeFillerDeckEqualizer and publish the playback state. The lock and the route volume take
// their own shorter paths.
void ZarnQtQuickOperatorState::storeFillerDeckEqualizer(bool deckB, const QList<double>& gains) {
  (deckB ? fillerDeckBEqualizerGains_ : fillerDeckAEqualizerGains_) = variantsFromGains(gains);
  (deckB ? filler_.deckB : filler_.deckA).equalizerGains = gains;
  if (ZarnQtQuickAudioProcessor* route = deckB ? fillerAudioPipelineB_ : fillerAudioPipelineA_)
    route->setEqualizerGains(variantsFromGains(fillerEqualizerProcessorGains(gains)));
}

void ZarnQtQuickOperatorState::setFillerDeckEqualizerBandGain(bool deckB, int index, double gainDb) {
  if (deckB ? fillerDeckBEqualizerLocked_ : fillerDeckAEqualizerLocked_) return;
  const FillerEqualizerPlan plan = planFillerDeckEqualizerBandGain(
      deckB, gainsFromVariants(deckB ? fillerDeckBEqualizerGains_ : fillerDeckAEqualizerGains_), index, gainDb);
  // An invalid or unchanged plan ends here, so it causes no route update, no save and no new
  // status.
  if (!plan.valid || !plan.changed) return;
  storeFillerDeckEqualizer(deckB, plan.gains);
  if (plan.persist) scheduleSettingsSave(true);
  if (!plan.message.isEmpty()) status_ = plan.message;
  publishPlaybackControlState();
}

void ZarnQtQuickOperatorState::shiftFillerDeckEqualizerBands(bool deckB, double deltaDb) {
  if (deckB ? fillerDeckBEqualizerLocked_ : fillerDeckAEqualizerLocked_) return;
  const QVariantList& current = deckB ? fillerDeckBEqualizerGains_ : fillerDeckAEqualizerGains_;
  // The shift may be smaller than the one asked for. If deltaDb is 5 and the limit leaves 2, 2 is
  // added to the bands and the status reports 2.0 dB, not 5.
  const double applied = audio::limitedBandShift(current, deltaDb);
  if (applied == 0.0) return;
  QList<double> gains = gainsFromVariants(current);
  for (double& gain : gains) gain = zarn_clamp_equalizer_gain_db(gain + applied);
  storeFillerDeckEqualizer(deckB, gains);
  scheduleSettingsSave(true);
  status_ = QStringLiteral("Deck %1 EQ bands shifted by %2 dB")
                .arg(deckB ? QStringLiteral("B") : QStringLiteral("A"), QString::number(applied, 'f', 1));
  publishPlaybackControlState();
}

void ZarnQtQuickOperatorState::resetFillerDeckEqualizer(bool deckB) {
  if (deckB ? fillerDeckBEqualizerLocked_ : fillerDeckAEqualizerLocked_) return;
  const FillerEqualizerPlan plan = planFillerDeckEqualizerReset(deckB, fillerEqualizerBandCount);
  // The plan's gains are stored without a test for change, so a reset also sends them to the route
  // again when the bands already hold them.
  storeFillerDeckEqualizer(deckB, plan.gains);
  if (plan.persist) scheduleSettingsSave(true);
  if (!plan.message.isEmpty()) status_ = plan.message;
  publishPlaybackControlState();
}

void ZarnQtQuickOperatorState::setFillerDeckEqualizerLocked(bool deckB, bool locked) {
  bool& member = deckB ? fillerDeckBEqualizerLocked_ : fillerDeckAEqualizerLocked_;
  if (member == locked) return;
  member = locked;
  (deckB ? filler_.deckB : filler_.deckA).equalizerLocked = locked;
  // The lock is written to its own key at once, without waiting for a scheduled settings save.
  QSettings store;
  store.setValue(deckB ? QStringLiteral("equalizer/musicDeckBLocked") : QStringLiteral("equalizer/musicDeckALocked"),
                 locked);
  publishPlaybackControlState();
}

void ZarnQtQuickOperatorState::setFillerAudioRouteVolume(bool deckA, double volume) {
  // The flag here is deckA, the reverse of the deckB flag used by the equaliser methods, so true
  // picks pipeline A. The volume is passed on but not kept in the state.
  if (ZarnQtQuickAudioProcessor* route = deckA ? fillerAudioPipelineA_ : fillerAudioPipelineB_)
    route->setVolume(volume);
}

}  // namespace zarn::qtquick
