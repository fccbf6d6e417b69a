// The karaoke equaliser: band gains, lock, shift and reset, the per-singer
// profiles, and the hand-over of gains to the three routes.
#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>

#include "audio/equalizer_gains.h"
#include "audio/equalizer_profile.h"
#include "music/filler_settings.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"
#include "zarn/setting_limits.h"

namespace zarn::qtquick {
namespace {

// Length of a gain list and upper bound of the band indexes, which start at zero.
constexpr int kBands = 15;

QVariantList flatGains() { return QVariantList(kBands, 0.0); }


}  // namespace

// There is no separate switch: the route counts as enabled as soon as one band on either deck is
// not flat.
bool ZarnQtQuickOperatorState::fillerEqualizerRouteEnabled() const {
  return anyNonZeroGain(fillerDeckAEqualizerGains_.cbegin(), fillerDeckAEqualizerGains_.cend()) ||
         anyNonZeroGain(fillerDeckBEqualizerGains_.cbegin(), fillerDeckBEqualizerGains_.cend());
}

bool ZarnQtQuickOperatorState::mainEqualizerRouteEnabled() const {
  return anyNonZeroGain(equalizerGains_.cbegin(), equalizerGains_.cend());
}

bool ZarnQtQuickOperatorState::equalizerAppliesToFiller() const { return false; }

// While the equaliser follows the music, the panel meters the deck that is
// sounding: deck B while it plays or fades in, else deck A.
QVariantList ZarnQtQuickOperatorState::equalizerMeterLevels() const {
  if (!equalizerRoutesToFiller_) return equalizerMeterLevels_;
  const bool deckBSounding =
      fillerDeckBStatus_ == QLatin1String("playing") || fillerDeckBStatus_ == QLatin1String("fadingIn");
  return deckBSounding ? fillerDeckBEqualizerMeterLevels_ : fillerDeckAEqualizerMeterLevels_;
}

// Profiles live in an "equalizer" folder under the application data. ZARN_UI_SMOKE_DATA_ROOT
// redirects them to another root; a value of only spaces counts as unset.
QString ZarnQtQuickOperatorState::equalizerProfileRoot() const {
  const QString smokeRoot = QString::fromLocal8Bit(qgetenv("ZARN_UI_SMOKE_DATA_ROOT")).trimmed();
  const QString dataRoot =
      !smokeRoot.isEmpty() ? smokeRoot : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return QDir(dataRoot).filePath(QStringLiteral("equalizer"));
}

// The id and the cleaned name together form the file name, so a singer whose cleaned name changes
// starts with a different profile file.
QString ZarnQtQuickOperatorState::singerEqualizerProfilePath(int singerId, const QString& singerName) const {
  return QDir(equalizerProfileRoot())
      .filePath(QStringLiteral("singers/%1-%2.json").arg(singerId).arg(audio::sanitizedSingerName(singerName)));
}

QString ZarnQtQuickOperatorState::singerDefaultEqualizerProfilePath() const {
  return QDir(equalizerProfileRoot()).filePath(QStringLiteral("singers/default.json"));
}

void ZarnQtQuickOperatorState::scheduleEqualizerProfileSave() {
  // Starting a running timer restarts it, so a quick series of gain changes leads to one save
  // after the last. Without a current profile there is nothing to save to.
  if (equalizerProfilesPersist_ && !currentEqualizerProfilePath_.isEmpty()) equalizerSaveTimer_->start();
}

// Brings any list to exactly 15 clamped gains: missing bands become 0 and extra ones are dropped.
// It only stores them; the caller has to push them to the pipelines.
void ZarnQtQuickOperatorState::installEqualizerGains(const QVariantList& gains) {
  QVariantList clamped;
  for (int i = 0; i < kBands; ++i) {
    clamped.append(zarn_clamp_equalizer_gain_db(i < gains.size() ? gains.at(i).toDouble() : 0.0));
  }
  equalizerGains_ = clamped;
}

void ZarnQtQuickOperatorState::setEqualizerBandGain(int index, double gainDb) {
  if (equalizerBandsLocked_ || index < 0 || index >= kBands) return;
  const double gain = zarn_clamp_equalizer_gain_db(gainDb);
  // The comparison uses the clamped value, so pushing a band further past its limit causes no save
  // and no status message.
  if (gain == equalizerGains_.value(index).toDouble()) return;
  equalizerGains_[index] = gain;
  // Only the singer's gains changed, so the music decks need no push.
  if (mainAudioPipeline_ != nullptr) mainAudioPipeline_->setEqualizerGains(equalizerGains_);
  scheduleEqualizerProfileSave();
  scheduleSettingsSave(true);
  // Bands are numbered from 1 for the operator: index 0 is reported as band 1.
  status_ = QStringLiteral("Equalizer band %1 set to %2 dB").arg(index + 1).arg(gain, 0, 'f', 1);
  publishPlaybackControlState();
}

void ZarnQtQuickOperatorState::shiftEqualizerBands(double deltaDb) {
  if (equalizerBandsLocked_) return;
  // The limited offset, not the requested one, is applied to all bands and shown in the status.
  // When it comes out as 0, nothing is saved or reported.
  const double offset = audio::limitedBandShift(equalizerGains_, deltaDb);
  if (offset == 0.0) return;
  for (QVariant& gain : equalizerGains_) gain = zarn_clamp_equalizer_gain_db(gain.toDouble() + offset);
  if (mainAudioPipeline_ != nullptr) mainAudioPipeline_->setEqualizerGains(equalizerGains_);
  scheduleEqualizerProfileSave();
  scheduleSettingsSave(true);
  status_ = QStringLiteral("Equalizer bands shifted by %1 dB").arg(offset, 0, 'f', 1);
  publishPlaybackControlState();
}

void ZarnQtQuickOperatorState::resetEqualizer() {
  if (equalizerBandsLocked_) return;
  equalizerGains_ = flatGains();
  pushEqualizerToAudioProcessors();
  scheduleEqualizerProfileSave();
  scheduleSettingsSave(true);
  status_ = QStringLiteral("Equalizer reset to flat");
  publishPlaybackControlState();
}

// The lock stops changes to the bands, resets and loading the singer default. It does not stop
// applyEqualizerProfileForSource, so a change of singer still brings in that singer's gains.
void ZarnQtQuickOperatorState::setEqualizerBandsLocked(bool locked) {
  if (locked == equalizerBandsLocked_) return;
  equalizerBandsLocked_ = locked;
  status_ = locked ? QStringLiteral("Equalizer bands locked") : QStringLiteral("Equalizer bands unlocked");
  saveSettings(false);
  publishPlaybackControlState();
  emit changed();
}

// Takes effect at the next profile change; the current gains stay as they are.
void ZarnQtQuickOperatorState::setEqualizerResetOnProfileChange(bool value) {
  if (value == equalizerResetOnProfileChange_) return;
  equalizerResetOnProfileChange_ = value;
  saveSettings(false);
  emit changed();
}

// The argument is ignored: this call can only turn routing to the music off, and does nothing when
// it is off already.
void ZarnQtQuickOperatorState::setEqualizerAppliesToFiller(bool) {
  if (!equalizerRoutesToFiller_) return;
  // The pending save must run while the path still names the old profile; otherwise the latest
  // edits would be lost.
  flushEqualizerSave();
  equalizerRoutesToFiller_ = false;
  // An empty path makes the next step see a change and load the singer's profile. If there is no
  // singer either, that step returns early, which is why the push below is made in any case.
  currentEqualizerProfilePath_.clear();
  currentEqualizerProfileKind_.clear();
  applyEqualizerProfileForSource();
  pushEqualizerToAudioProcessors();
  status_ = QStringLiteral("Equalizer routed to singer playback");
  saveSettings(false);
  emit changed();
}

void ZarnQtQuickOperatorState::showEqualizer() {
  // The equaliser and the remote requests replace each other, so the call is skipped only when the
  // equaliser is the one showing.
  if (equalizerVisible_ && !remoteRequestsVisible_) return;
  equalizerVisible_ = true;
  remoteRequestsVisible_ = false;
  status_ = QStringLiteral("15 band EQ visible");
  emit changed();
}

// Copies the present gains into the shared default file. The current profile is not touched, and
// the lock does not matter because no band changes.
void ZarnQtQuickOperatorState::saveCurrentEqualizerAsSingerDefault() {
  const bool saved =
      audio::writeEqualizerProfile(singerDefaultEqualizerProfilePath(), equalizerGains_, QStringLiteral("singerDefault"));
  status_ = saved ? QStringLiteral("Saved current EQ as the singer default")
                  : QStringLiteral("Could not save the singer default EQ");
  emit changed();
}

void ZarnQtQuickOperatorState::loadSingerDefaultEqualizer() {
  if (equalizerBandsLocked_) return;
  if (const auto gains = audio::readEqualizerProfile(singerDefaultEqualizerProfilePath())) {
    // The default becomes the current gains, and the save scheduled below then writes them into
    // the current singer's own profile.
    installEqualizerGains(*gains);
    status_ = QStringLiteral("Loaded singer default EQ");
  } else {
    equalizerGains_ = flatGains();
    status_ = QStringLiteral("No singer default EQ was saved; loaded flat EQ");
  }
  pushEqualizerToAudioProcessors();
  scheduleEqualizerProfileSave();
  scheduleSettingsSave(true);
  publishPlaybackControlState();
}

// Writes a flat profile instead of deleting the file, so later loads find a flat default. The
// gains now in use do not change.
void ZarnQtQuickOperatorState::resetSingerDefaultEqualizer() {
  const bool saved =
      audio::writeEqualizerProfile(singerDefaultEqualizerProfilePath(), flatGains(), QStringLiteral("singerDefault"));
  status_ = saved ? QStringLiteral("Singer default EQ reset") : QStringLiteral("Could not reset the singer default EQ");
  emit changed();
}

void ZarnQtQuickOperatorState::applyEqualizerProfileForSource() {
  QString path, kind;
  if (equalizerRoutesToFiller_) {
    // Deck A's track decides the profile; deck B's is used only when deck A has none.
    const QString source = !fillerDeckAPath_.isEmpty() ? fillerDeckAPath_ : fillerDeckBPath_;
    if (!source.isEmpty()) {
      // The first 20 hex digits of the hash make a short file name free of path separators. The
      // same track path leads to the same file each time, and a moved track gets a new one.
      const QByteArray digest = QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha256).toHex();
      path = QDir(equalizerProfileRoot())
                 .filePath(QStringLiteral("fillertunes/%1.json").arg(QString::fromLatin1(digest.left(20))));
      kind = QStringLiteral("filler");
    }
  } else if (core() != nullptr) {
    const int singerId = zarn_core_current_singer_id(core());
    if (singerId > 0) {
      path = singerEqualizerProfilePath(singerId, currentSinger_);
      kind = QStringLiteral("singer");
    }
  }
  // The same source keeps its gains, so repeated calls do not reload the file over edits that have
  // not been saved yet.
  if (path == currentEqualizerProfilePath_) return;
  // The gains still belong to the old profile here, so they must be written before the path
  // changes.
  flushEqualizerSave();
  currentEqualizerProfilePath_ = path;
  currentEqualizerProfileKind_ = kind;
  // Without a profile to read, the previous gains carry on unless the operator chose a reset on
  // profile change.
  if (!equalizerProfilesPersist_ || path.isEmpty()) {
    if (equalizerResetOnProfileChange_) equalizerGains_ = flatGains();
    pushEqualizerToAudioProcessors();
    return;
  }
  std::optional<QVariantList> gains = audio::readEqualizerProfile(path);
  // Only singers fall back to the saved default; a music track without a profile does not.
  if (!gains && kind == QLatin1String("singer")) gains = audio::readEqualizerProfile(singerDefaultEqualizerProfilePath());
  if (gains) {
    installEqualizerGains(*gains);
  } else if (equalizerResetOnProfileChange_) {
    equalizerGains_ = flatGains();
  }
  pushEqualizerToAudioProcessors();
}

void ZarnQtQuickOperatorState::flushEqualizerSave() {
  // Stopping the timer first keeps the pending save from firing again after this one. The write
  // happens whether or not a save was pending.
  equalizerSaveTimer_->stop();
  if (equalizerProfilesPersist_ && !currentEqualizerProfilePath_.isEmpty()) {
    audio::writeEqualizerProfile(currentEqualizerProfilePath_, equalizerGains_, currentEqualizerProfileKind_);
  }
}

void ZarnQtQuickOperatorState::pushEqualizerToAudioProcessors() {
  // Nothing is sent until all three pipelines exist.
  if (mainAudioPipeline_ == nullptr || fillerAudioPipelineA_ == nullptr || fillerAudioPipelineB_ == nullptr) return;
  mainAudioPipeline_->setTempoAndKey(playbackTempo_, playbackKeySemitones_);
  mainAudioPipeline_->setEqualizerGains(equalizerGains_);
  // The decks use their own gains, not the singer's, and these pass through
  // fillerEqualizerProcessorGains on the way to the pipeline.
  fillerAudioPipelineA_->setEqualizerGains(
      variantsFromGains(fillerEqualizerProcessorGains(gainsFromVariants(fillerDeckAEqualizerGains_))));
  fillerAudioPipelineB_->setEqualizerGains(
      variantsFromGains(fillerEqualizerProcessorGains(gainsFromVariants(fillerDeckBEqualizerGains_))));
}

}  // namespace zarn::qtquick
