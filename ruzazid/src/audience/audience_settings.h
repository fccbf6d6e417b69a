// Everything the operator chooses for the audience screen and keeps between
// sessions, as one plain record, with its defaults and its four
// conversions: from and to the native settings store (group "audience/"),
// and from and to the section "audience" of the portable settings
// document. Every way in normalises every value, so a hand-edited store or
// document never puts an out-of-range value into the operator state. Pure.
#pragma once

#include <QJsonObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

#include "audience/scheduled_audience_ad.h"

namespace zarn::qtquick {

struct AudienceSettings {
  bool marqueeEnabled = true;
  QString marqueeText;
  int marqueeSpeed = 0;
  QString marqueeDirection;
  int marqueeSingerCount = 0;
  bool marqueeAtTop = false;
  QString marqueeBackgroundColor;
  QString marqueeTextColor;
  QStringList textFields;
  QVariantList textFieldFontSizes;
  QVariantList textFieldXPositions;
  QVariantList textFieldYPositions;
  QStringList textColors;
  QStringList textBackgroundColors;
  QStringList textBorderColors;
  double textShadowStrength = 0;
  QString backgroundColor;
  QString backgroundImagePath;
  double lyricDisplayScale = 1;
  QString lyricDisplayColor;
  QString operatorLyricsLightBackgroundColor;
  QString operatorLyricsLightTextColor;
  QString operatorLyricsDarkBackgroundColor;
  QString progressBarColor;
  int progressBarThickness = 0;
  QString progressBarPosition;
  int scheduledAdIntervalSeconds = 0;
  int scheduledAdDurationSeconds = 0;
  ScheduledAudienceAdList scheduledAds;
  int screenIndex = 0;
  QVariantMap imageOverlay;
  QStringList singerLyricColors;
  QVariantList textTransparencies;
  QVariantList textFieldsEnabled;
};

struct AudiencePresentationDefaults {
  bool marqueeEnabled = true;
  int marqueeSpeed = 0;
  QString marqueeDirection;
  int marqueeSingerCount = 0;
  bool marqueeAtTop = false;
  QString marqueeBackgroundColor;
  QString marqueeTextColor;
  QString backgroundColor;
  double textShadowStrength = 0;
  double lyricDisplayScale = 1;
  QString lyricDisplayColor;
  QString operatorLyricsLightBackgroundColor;
  QString operatorLyricsLightTextColor;
  QString operatorLyricsDarkBackgroundColor;
  QString progressBarColor;
  int progressBarThickness = 0;
  QString progressBarPosition;
  int scheduledAdIntervalSeconds = 0;
  int scheduledAdDurationSeconds = 0;
  QStringList textFields;
  QVariantList textFieldFontSizes;
  QVariantList textFieldXPositions;
  QVariantList textFieldYPositions;
  QStringList textColors;
  QStringList textBackgroundColors;
  QStringList textBorderColors;
};

// The number of message fields.
int audienceMessageFieldCount();

AudiencePresentationDefaults defaultAudiencePresentation();
// The three texts are translated in the context "ZarnAudiencePresentation".
QStringList defaultAudienceTextFields();
QVariantList defaultAudienceTextFieldFontSizes();
QVariantList defaultAudienceTextFieldXPositions();
QVariantList defaultAudienceTextFieldYPositions();

// Every key read over a copy of current: an absent key leaves its field
// as it was, apart from normalisation.
AudienceSettings readAudienceSettings(const QSettings& settings, const AudienceSettings& current, int screenCount);
// Every key, each only when the store does not already hold it. No sync.
void writeAudienceSettings(QSettings& settings, const AudienceSettings& record);

// The section read over a copy of current. pathCheck decides which image
// paths a document may bring in; it must be set.
AudienceSettings audienceSettingsFromJson(const QJsonObject& section, const QString& platformKey,
                                          const AudienceSettings& current,
                                          const std::function<bool(const QString&)>& pathCheck);
// The marquee text and the screen index stay out of the document.
QJsonObject audienceSettingsToJson(const AudienceSettings& record, const QString& platformKey);

}  // namespace zarn::qtquick
