// The operator state's side of the audience record: the snapshot of its
// live values and the way back, the defaults and their reset, the
// audience group of the settings save, and the overlay as the audience
// window reads it.
#include "state/zarn_qt_quick_operator_state.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include "audience/audience_value_rules.h"
#include "audience/image_overlay.h"

namespace zarn::qtquick {

// This is the counterpart of applyAudienceRecord: a field added to the record has to be copied in
// both, or its value is lost between taking a snapshot and applying it. It changes nothing in the
// state.
AudienceSettings ZarnQtQuickOperatorState::audienceSettingsSnapshot() const {
  AudienceSettings s;
  s.marqueeEnabled = audienceMarqueeEnabled_;
  s.marqueeText = audienceMarqueeText_;
  s.marqueeSpeed = audienceMarqueeSpeed_;
  s.marqueeDirection = audienceMarqueeDirection_;
  s.marqueeSingerCount = audienceMarqueeSingerCount_;
  s.marqueeAtTop = audienceMarqueeAtTop_;
  s.marqueeBackgroundColor = audienceMarqueeBackgroundColor_;
  s.marqueeTextColor = audienceMarqueeTextColor_;
  s.textFields = audienceTextFields_;
  s.textFieldFontSizes = audienceTextFieldFontSizes_;
  s.textFieldXPositions = audienceTextFieldXPositions_;
  s.textFieldYPositions = audienceTextFieldYPositions_;
  s.textColors = audienceTextColors_;
  s.textBackgroundColors = audienceTextBackgroundColors_;
  s.textBorderColors = audienceTextBorderColors_;
  s.textShadowStrength = audienceTextShadowStrength_;
  s.backgroundColor = audienceBackgroundColor_;
  s.backgroundImagePath = audienceBackgroundImagePath_;
  s.lyricDisplayScale = lyricDisplayScale_;
  s.lyricDisplayColor = lyricDisplayColor_;
  s.operatorLyricsLightBackgroundColor = operatorLyricsLightBackgroundColor_;
  s.operatorLyricsLightTextColor = operatorLyricsLightTextColor_;
  s.operatorLyricsDarkBackgroundColor = operatorLyricsDarkBackgroundColor_;
  s.progressBarColor = audienceProgressBarColor_;
  s.progressBarThickness = audienceProgressBarThickness_;
  s.progressBarPosition = audienceProgressBarPosition_;
  s.scheduledAdIntervalSeconds = scheduledAdIntervalSeconds_;
  s.scheduledAdDurationSeconds = scheduledAudienceAdDurationSeconds_;
  s.scheduledAds = scheduledAds_;
  s.screenIndex = audienceScreenIndex_;
  s.imageOverlay = audienceOverlay_;
  s.singerLyricColors = singerLyricColors_;
  s.textTransparencies = audienceTextTransparencies_;
  s.textFieldsEnabled = audienceTextFieldsEnabled_;
  return s;
}

void ZarnQtQuickOperatorState::applyAudienceSettings(const AudienceSettings& settings) {
  // The full way back, which also replaces the marquee text and the screen index.
  applyAudienceRecord(settings, false);
}

void ZarnQtQuickOperatorState::applyPortableAudienceSettings(const AudienceSettings& settings) {
  // Differs from applyAudienceSettings only in leaving the live marquee text and screen index as
  // they are.
  applyAudienceRecord(settings, true);
}

// Copies the record into the live members. Apart from the overlay, the two per-message lists and
// the ads, values are taken as they come, with no clamping here, so the record should already hold
// normalised values. The body itself sets no status, saves nothing and emits nothing.
void ZarnQtQuickOperatorState::applyAudienceRecord(const AudienceSettings& s, bool portable) {
  audienceMarqueeEnabled_ = s.marqueeEnabled;
  // The native store alone decides these two.
  if (!portable) {
    audienceMarqueeText_ = s.marqueeText;
    audienceScreenIndex_ = s.screenIndex;
  }
  audienceMarqueeSpeed_ = s.marqueeSpeed;
  audienceMarqueeDirection_ = s.marqueeDirection;
  audienceMarqueeSingerCount_ = s.marqueeSingerCount;
  audienceMarqueeAtTop_ = s.marqueeAtTop;
  audienceMarqueeBackgroundColor_ = s.marqueeBackgroundColor;
  audienceMarqueeTextColor_ = s.marqueeTextColor;
  audienceTextFields_ = s.textFields;
  audienceTextFieldFontSizes_ = s.textFieldFontSizes;
  audienceTextFieldXPositions_ = s.textFieldXPositions;
  audienceTextFieldYPositions_ = s.textFieldYPositions;
  audienceTextColors_ = s.textColors;
  audienceTextBackgroundColors_ = s.textBackgroundColors;
  audienceTextBorderColors_ = s.textBorderColors;
  audienceTextShadowStrength_ = s.textShadowStrength;
  audienceBackgroundColor_ = s.backgroundColor;
  audienceBackgroundImagePath_ = s.backgroundImagePath;
  lyricDisplayScale_ = s.lyricDisplayScale;
  lyricDisplayColor_ = s.lyricDisplayColor;
  operatorLyricsLightBackgroundColor_ = s.operatorLyricsLightBackgroundColor;
  operatorLyricsLightTextColor_ = s.operatorLyricsLightTextColor;
  operatorLyricsDarkBackgroundColor_ = s.operatorLyricsDarkBackgroundColor;
  audienceProgressBarColor_ = s.progressBarColor;
  audienceProgressBarThickness_ = s.progressBarThickness;
  audienceProgressBarPosition_ = s.progressBarPosition;
  scheduledAdIntervalSeconds_ = s.scheduledAdIntervalSeconds;
  scheduledAudienceAdDurationSeconds_ = s.scheduledAdDurationSeconds;
  // The overlay is normalised on the way in, so the live one has the same form whichever record it
  // came from.
  audienceOverlay_ = normalizedImageOverlay(s.imageOverlay);
  singerLyricColors_ = s.singerLyricColors;
  // The count must be read after audienceTextFields_ has been replaced above; read earlier, it
  // would be the size of the old message list, and the two lists below would be normalised to the
  // wrong length.
  const int n = static_cast<int>(audienceTextFields_.size());
  audienceTextTransparencies_ = normalizedPercentList(s.textTransparencies, n);
  audienceTextFieldsEnabled_ = normalizedEnabledFlags(s.textFieldsEnabled, n);
  // Raising both serials means that a number remembered by an earlier image request no longer
  // equals the current one, now that the background and the overlay have been replaced.
  ++audienceBackgroundImageRequestSerial_;
  ++audienceOverlayRequestSerial_;
  // The ad setter takes a variant list, so the record's ads go through their JSON form to get one.
  // If the document holds no array, array() is empty and an empty list is handed on.
  const QJsonDocument adSlots = QJsonDocument::fromJson(scheduledAudienceAdsToJson(s.scheduledAds, QJsonDocument::Compact));
  setScheduledAudienceAdList(adSlots.array().toVariantList(), false, false);
}

// Puts the default look into the live members without saving or announcing, which is left to the
// caller. The marquee text, the screen index, the singer lyric colours and the ad list itself are
// not touched. With resetImages false, the background image and the overlay also stay.
void ZarnQtQuickOperatorState::applyAudienceDefaults(bool resetImages) {
  const AudiencePresentationDefaults d = defaultAudiencePresentation();
  audienceMarqueeEnabled_ = d.marqueeEnabled;
  audienceMarqueeSpeed_ = d.marqueeSpeed;
  audienceMarqueeDirection_ = d.marqueeDirection;
  audienceMarqueeSingerCount_ = d.marqueeSingerCount;
  audienceMarqueeAtTop_ = d.marqueeAtTop;
  audienceMarqueeBackgroundColor_ = d.marqueeBackgroundColor;
  audienceMarqueeTextColor_ = d.marqueeTextColor;
  audienceBackgroundColor_ = d.backgroundColor;
  audienceTextShadowStrength_ = d.textShadowStrength;
  lyricDisplayScale_ = d.lyricDisplayScale;
  lyricDisplayColor_ = d.lyricDisplayColor;
  operatorLyricsLightBackgroundColor_ = d.operatorLyricsLightBackgroundColor;
  operatorLyricsLightTextColor_ = d.operatorLyricsLightTextColor;
  operatorLyricsDarkBackgroundColor_ = d.operatorLyricsDarkBackgroundColor;
  audienceProgressBarColor_ = d.progressBarColor;
  audienceProgressBarThickness_ = d.progressBarThickness;
  audienceProgressBarPosition_ = d.progressBarPosition;
  scheduledAdIntervalSeconds_ = d.scheduledAdIntervalSeconds;
  scheduledAudienceAdDurationSeconds_ = d.scheduledAdDurationSeconds;
  audienceTextFields_ = d.textFields;
  audienceTextFieldFontSizes_ = d.textFieldFontSizes;
  audienceTextFieldXPositions_ = d.textFieldXPositions;
  audienceTextFieldYPositions_ = d.textFieldYPositions;
  audienceTextColors_ = d.textColors;
  audienceTextBackgroundColors_ = d.textBackgroundColors;
  audienceTextBorderColors_ = d.textBorderColors;
  // Taken after the default messages are in place, so that both lists below are normalised for the
  // new number of messages.
  const int n = static_cast<int>(audienceTextFields_.size());
  // An empty list goes in, so the entries come from the normaliser's own fill and none of the old
  // transparencies survive. The enabled flags are rebuilt the same way.
  audienceTextTransparencies_ = normalizedPercentList({}, n);
  audienceTextFieldsEnabled_ = normalizedEnabledFlags({}, n);
  if (resetImages) {
    audienceBackgroundImagePath_.clear();
    // The serials move only when the images are reset; otherwise an image request under way keeps
    // its number.
    ++audienceBackgroundImageRequestSerial_;
    ++audienceOverlayRequestSerial_;
    audienceOverlay_ = normalizedImageOverlay({});
  }
}

void ZarnQtQuickOperatorState::resetAudienceSettings() {
  // applyAudienceDefaults overwrites the ad timing, so both values are held here and put back
  // after it. A live interval of 600 seconds is still 600 after the reset.
  const int interval = scheduledAdIntervalSeconds_;
  const int duration = scheduledAudienceAdDurationSeconds_;
  applyAudienceDefaults(true);
  scheduledAdIntervalSeconds_ = interval;
  scheduledAudienceAdDurationSeconds_ = duration;
  status_ = tr("Base Audience placement reset");
  // The save has to come after the timing is restored, or the default interval and duration would
  // be stored in place of the kept ones.
  saveSettings(false);
  // The ad signals are sent here because notifyAudiencePresentationChanged covers only the status
  // and the presentation.
  emit scheduledAudienceAdsChanged();
  emit scheduledAudienceAdChanged();
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::notifyAudiencePresentationChanged() {
  // The status goes out before the presentation signal, so callers must have set status_ and the
  // changed members beforehand. Setters that leave status_ alone announce the old text again.
  // Saving is not part of this and stays with the caller.
  announceStatus();
  emit audiencePresentationChanged();
}

// The display form is built from the live overlay on each call. cdgStanzaLeadPercent reads its
// lead from the "styles" entry of this map, so a change to that layout also affects CD+G frame
// requests.
QVariantMap ZarnQtQuickOperatorState::audienceImageOverlay() const { return imageOverlayForDisplay(audienceOverlay_); }

QVariantList ZarnQtQuickOperatorState::audienceOverlayFields() const {
  return imageOverlayFieldsForDisplay(audienceOverlay_);
}

}  // namespace zarn::qtquick
