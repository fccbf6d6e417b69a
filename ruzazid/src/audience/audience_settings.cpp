/*
 * Carries the audience record between its built-in defaults, the QSettings store under "audience/"
 * and a JSON section. Both readers start from a copy of the current record and replace what they
 * find in acceptable form, so absent entries mostly keep their present value. The number of
 * message fields is taken from the current record's textFields, hence callers pass a record whose
 * lists are already filled. Store and JSON share the same clamps and normalisers, but they differ
 * in some names, and only the JSON route asks the caller's pathCheck about image paths.
 */
#include "audience/audience_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <climits>
#include <cmath>

#include "appearance/hex_color.h"
#include "audience/audience_value_rules.h"
#include "audience/image_overlay.h"
#include "zarn/setting_limits.h"
#include "zarn/settings.h"

namespace zarn::qtquick {
namespace {

// Part of every stored key: with another prefix, settings saved earlier would no longer be found.
const QString kGroup = QStringLiteral("audience/");

QString key(const char* name) { return kGroup + QLatin1String(name); }

QString marqueeDirectionOf(const QString& text) {
  // The temporary UTF-8 bytes live until the end of the statement, so the core's answer is copied
  // into a QString while its input still exists.
  return QString::fromUtf8(zarn_normalize_marquee_direction(text.toUtf8().constData()));
}

QString progressBarPositionOf(const QString& text) {
  return QString::fromUtf8(zarn_normalize_progress_bar_position(text.toUtf8().constData()));
}

// Cuts before trimming, so leading blanks use up the limit: with a limit of 512, three blanks
// followed by 510 letters leave 509 letters.
QString messageTextOf(const QString& text) { return text.left(zarn_marquee_text_max_length()).trimmed(); }

// The field number matters only for the fallback size; the range is the same for all fields. The
// cast to unsigned needs a field of 0 or more, which the loops here guarantee.
double fontSizeOf(double value, int field) {
  return zarn_clamp_text_field_font_size(value, zarn_default_text_field_font_size(static_cast<uint64_t>(field)));
}

int xPositionOf(double value, int field) {
  return zarn_round_text_field_position(value, zarn_default_text_field_x(static_cast<uint64_t>(field)));
}

int yPositionOf(double value, int field) {
  return zarn_round_text_field_position(value, zarn_default_text_field_y(static_cast<uint64_t>(field)));
}

// The INI store gives booleans inside a list back as the texts "true" and
// "false"; read as texts they would all turn into true, and a hidden
// message field would come back after every restart.
QVariantList storedFlags(const QVariantList& stored) {
  QVariantList flags = stored;
  for (QVariant& flag : flags) {
    // Real booleans and numbers pass unchanged, and so does text other than the two exact
    // lower-case words; normalizedEnabledFlags receives them as they are.
    if (flag.metaType().id() != QMetaType::QString) continue;
    const QString text = flag.toString();
    if (text == QLatin1String("true")) flag = true;
    if (text == QLatin1String("false")) flag = false;
  }
  return flags;
}

// A finite JSON number rounded half away from zero and saturated to 32 bits.
bool jsonInteger(const QJsonObject& section, const QString& name, int& out) {
  const QJsonValue member = section.value(name);
  // An absent member is not a number either, so it ends here too. On false, out keeps its old
  // value, and callers must not use it. 2.5 gives 3 and 1e12 gives INT_MAX, while the text "2.5"
  // is refused.
  if (!member.isDouble() || !std::isfinite(member.toDouble())) return false;
  out = zarn_lib_round_clamp(member.toDouble(), 0, INT_MIN, INT_MAX);
  return true;
}

// The same test as jsonInteger without rounding or limits; the caller does the clamping.
bool jsonReal(const QJsonObject& section, const QString& name, double& out) {
  const QJsonValue member = section.value(name);
  if (!member.isDouble() || !std::isfinite(member.toDouble())) return false;
  out = member.toDouble();
  return true;
}

// Slashes kept as they are: a backslash is a legal byte in a Linux name.
QString cleanedPath(const QString& path) { return QDir::cleanPath(path); }

QJsonArray jsonStrings(const QStringList& texts) {
  QJsonArray array;
  for (const QString& text : texts) array.append(text);
  return array;
}

}  // namespace

// Lists built with this count match the core's default tables, which cover five fields.
int audienceMessageFieldCount() { return zarn_constant_five(); }

// Translated at the time of the call through the application's installed translators, so a call
// made before they are installed gives the English texts. The list must have as many entries as
// audienceMessageFieldCount(); the last two fields start empty.
QStringList defaultAudienceTextFields() {
  return {QCoreApplication::translate("ZarnAudiencePresentation", "Welcome"),
          QCoreApplication::translate("ZarnAudiencePresentation", "Ruzazid Night"),
          QCoreApplication::translate("ZarnAudiencePresentation", "Get ready for the next singer"), QString(),
          QString()};
}

QVariantList defaultAudienceTextFieldFontSizes() {
  QVariantList sizes;
  for (int i = 0; i < audienceMessageFieldCount(); ++i)
    sizes.append(zarn_default_text_field_font_size(static_cast<uint64_t>(i)));
  return sizes;
}

QVariantList defaultAudienceTextFieldXPositions() {
  QVariantList positions;
  for (int i = 0; i < audienceMessageFieldCount(); ++i)
    positions.append(zarn_default_text_field_x(static_cast<uint64_t>(i)));
  return positions;
}

QVariantList defaultAudienceTextFieldYPositions() {
  QVariantList positions;
  for (int i = 0; i < audienceMessageFieldCount(); ++i)
    positions.append(zarn_default_text_field_y(static_cast<uint64_t>(i)));
  return positions;
}

// Entry k of each text list describes the same message field, so the lists must all have n
// entries. The colours given here are repeated as fallbacks in both readers; a changed default has
// to be changed there as well.
AudiencePresentationDefaults defaultAudiencePresentation() {
  const int n = audienceMessageFieldCount();
  AudiencePresentationDefaults d;
  d.marqueeEnabled = true;
  d.marqueeSpeed = zarn_default_marquee_speed();
  d.marqueeDirection = QString::fromUtf8(zarn_default_marquee_direction());
  d.marqueeSingerCount = zarn_constant_five();
  d.marqueeAtTop = false;
  d.marqueeBackgroundColor = QStringLiteral("#000000");
  d.marqueeTextColor = QStringLiteral("#FFFFFF");
  d.backgroundColor = QStringLiteral("#000000");
  d.textShadowStrength = zarn_default_text_shadow_strength();
  d.lyricDisplayScale = zarn_default_unit_scale();
  d.lyricDisplayColor = QStringLiteral("#FFFFFF");
  d.operatorLyricsLightBackgroundColor = QStringLiteral("#E6E6E6");
  d.operatorLyricsLightTextColor = QStringLiteral("#1A1A1A");
  d.operatorLyricsDarkBackgroundColor = QStringLiteral("#1A1A1A");
  d.progressBarColor = QStringLiteral("#FFFFFF");
  d.progressBarThickness = zarn_constant_ten();
  d.progressBarPosition = QString::fromUtf8(zarn_default_progress_bar_position());
  d.scheduledAdIntervalSeconds = 120;
  d.scheduledAdDurationSeconds = 20;
  d.textFields = defaultAudienceTextFields();
  d.textFieldFontSizes = defaultAudienceTextFieldFontSizes();
  d.textFieldXPositions = defaultAudienceTextFieldXPositions();
  d.textFieldYPositions = defaultAudienceTextFieldYPositions();
  d.textColors = QStringList(n, QStringLiteral("#FFFFFF"));
  d.textBackgroundColors = QStringList(n, QStringLiteral("#000000"));
  d.textBorderColors = QStringList(n, QStringLiteral("#FFFFFF"));
  return d;
}

// An absent key keeps the current value, but a stored colour that cannot be used falls back to the
// fixed colour on its line, not to the current one. Values from the store and kept values go
// through the same clamps, so the result is within limits even if the current record was not.
AudienceSettings readAudienceSettings(const QSettings& settings, const AudienceSettings& current, int screenCount) {
  AudienceSettings r = current;
  const auto stored = [&settings](const char* name, const QVariant& fallback) {
    return settings.value(key(name), fallback);
  };

  r.imageOverlay = normalizedImageOverlay(stored("imageOverlay", r.imageOverlay).toMap());

  r.marqueeEnabled = stored("marqueeEnabled", r.marqueeEnabled).toBool();
  r.marqueeText = stored("marqueeText", r.marqueeText).toString();
  // Stored text that is not a number reads as 0 and is then clamped; it does not bring back the
  // current speed. The other integer settings behave the same way.
  r.marqueeSpeed = zarn_clamp_marquee_speed(stored("marqueeSpeed", r.marqueeSpeed).toInt());
  r.marqueeDirection = marqueeDirectionOf(stored("marqueeDirection", r.marqueeDirection).toString());
  r.marqueeSingerCount = zarn_clamp_marquee_singer_count(stored("marqueeSingerCount", r.marqueeSingerCount).toInt());
  r.marqueeAtTop = stored("marqueeAtTop", r.marqueeAtTop).toBool();
  r.marqueeBackgroundColor =
      normalizedHexColor(stored("marqueeBackgroundColor", r.marqueeBackgroundColor).toString(), QStringLiteral("#000000"));
  r.marqueeTextColor = normalizedHexColor(stored("marqueeTextColor", r.marqueeTextColor).toString(), QStringLiteral("#FFFFFF"));
  r.textShadowStrength = zarn_clamp_text_shadow_strength(stored("textShadowStrength", r.textShadowStrength).toDouble());
  r.backgroundColor = normalizedHexColor(stored("backgroundColor", r.backgroundColor).toString(), QStringLiteral("#000000"));
  // Taken as stored, without looking at the disk.
  r.backgroundImagePath = stored("backgroundImagePath", r.backgroundImagePath).toString();
  r.lyricDisplayScale = zarn_clamp_lyric_display_scale(stored("lyricDisplayScale", r.lyricDisplayScale).toDouble());
  r.lyricDisplayColor = normalizedHexColor(stored("lyricDisplayColor", r.lyricDisplayColor).toString(), QStringLiteral("#FFFFFF"));
  r.operatorLyricsLightBackgroundColor = normalizedHexColor(
      stored("operatorLyricsLightBackgroundColor", r.operatorLyricsLightBackgroundColor).toString(), QStringLiteral("#E6E6E6"));
  r.operatorLyricsLightTextColor = normalizedHexColor(
      stored("operatorLyricsLightTextColor", r.operatorLyricsLightTextColor).toString(), QStringLiteral("#1A1A1A"));
  r.operatorLyricsDarkBackgroundColor = normalizedHexColor(
      stored("operatorLyricsDarkBackgroundColor", r.operatorLyricsDarkBackgroundColor).toString(), QStringLiteral("#1A1A1A"));
  r.progressBarColor = normalizedHexColor(stored("progressBarColor", r.progressBarColor).toString(), QStringLiteral("#FFFFFF"));
  r.progressBarThickness =
      zarn_clamp_progress_bar_thickness(stored("progressBarThickness", r.progressBarThickness).toInt());
  r.progressBarPosition = progressBarPositionOf(stored("progressBarPosition", r.progressBarPosition).toString());
  r.scheduledAdIntervalSeconds =
      clampScheduledAdIntervalSeconds(stored("scheduledAdIntervalSeconds", r.scheduledAdIntervalSeconds).toInt());
  r.scheduledAdDurationSeconds =
      clampScheduledAdDurationSeconds(stored("scheduledAdDurationSeconds", r.scheduledAdDurationSeconds).toInt());

  // The current record decides how many fields there are; a longer stored list cannot add one, and
  // its surplus entries are ignored.
  const int n = static_cast<int>(r.textFields.size());
  r.textTransparencies = normalizedPercentList(stored("textTransparencies", r.textTransparencies).toList(), n);
  // The texts must become booleans before normalizedEnabledFlags sees them, so storedFlags goes
  // first.
  r.textFieldsEnabled = normalizedEnabledFlags(storedFlags(stored("textFieldsEnabled", r.textFieldsEnabled).toList()), n);

  // Read without a fallback: an absent key gives an empty list, the loop does not run and the
  // current texts stay.
  const QStringList texts = settings.value(key("textFields")).toStringList();
  for (int k = 0; k < n && k < texts.size(); ++k) r.textFields[k] = messageTextOf(texts.at(k));

  const QVariantList sizes = settings.value(key("textFieldFontSizes")).toList();
  const QVariantList xs = settings.value(key("textFieldXPositions")).toList();
  const QVariantList ys = settings.value(key("textFieldYPositions")).toList();
  const QStringList colors = settings.value(key("textColors")).toStringList();
  const QStringList backgrounds = settings.value(key("textBackgroundColors")).toStringList();
  const QStringList borders = settings.value(key("textBorderColors")).toStringList();
  // Each list is bounded by its stored length and by its own length in the record. Three stored
  // sizes for five fields replace entries 0 to 2 and leave 3 and 4 as they were, whatever the
  // other lists hold.
  for (int k = 0; k < n; ++k) {
    if (k < sizes.size() && k < r.textFieldFontSizes.size())
      r.textFieldFontSizes[k] = fontSizeOf(sizes.at(k).toDouble(), k);
    if (k < xs.size() && k < r.textFieldXPositions.size()) r.textFieldXPositions[k] = xPositionOf(xs.at(k).toDouble(), k);
    if (k < ys.size() && k < r.textFieldYPositions.size()) r.textFieldYPositions[k] = yPositionOf(ys.at(k).toDouble(), k);
    if (k < colors.size() && k < r.textColors.size())
      r.textColors[k] = normalizedHexColor(colors.at(k), QStringLiteral("#FFFFFF"));
    if (k < backgrounds.size() && k < r.textBackgroundColors.size())
      r.textBackgroundColors[k] = normalizedHexColor(backgrounds.at(k), QStringLiteral("#000000"));
    if (k < borders.size() && k < r.textBorderColors.size())
      r.textBorderColors[k] = normalizedHexColor(borders.at(k), QStringLiteral("#FFFFFF"));
  }

  // Here an absent key gives the built-in colours, not those of the current record.
  r.singerLyricColors =
      normalizedSingerLyricColors(settings.value(key("singerLyricColors"), defaultSingerLyricColors()).toStringList());

  // The ads are kept as one JSON text. If it is absent, unparsable or not an array, the current
  // ads stay; an empty array "[]" does count as an array and is applied.
  const QByteArray adsJson = settings.value(key("scheduledAdsJson")).toByteArray();
  if (!adsJson.isEmpty()) {
    const QJsonDocument document = QJsonDocument::fromJson(adsJson);
    if (document.isArray()) r.scheduledAds = scheduledAudienceAdsFromVariantList(document.array().toVariantList());
  }

  // The index may have been stored when other screens were attached, so it is fitted to the count
  // the caller gives now.
  r.screenIndex = normalizedScreenIndex(stored("screenIndex", r.screenIndex).toInt(), screenCount);
  return r;
}

// The names must stay equal to those readAudienceSettings asks for, since nothing else ties the
// two together: a name changed on one side alone makes that setting fall back at the next read.
// Each value goes through writeSettingIfChanged under its own key.
void writeAudienceSettings(QSettings& settings, const AudienceSettings& record) {
  const auto write = [&settings](const char* name, const QVariant& value) {
    writeSettingIfChanged(settings, key(name), value);
  };
  write("marqueeEnabled", record.marqueeEnabled);
  write("marqueeText", record.marqueeText);
  write("marqueeSpeed", record.marqueeSpeed);
  write("marqueeDirection", record.marqueeDirection);
  write("marqueeSingerCount", record.marqueeSingerCount);
  write("marqueeAtTop", record.marqueeAtTop);
  write("marqueeBackgroundColor", record.marqueeBackgroundColor);
  write("marqueeTextColor", record.marqueeTextColor);
  write("textFields", record.textFields);
  write("textFieldFontSizes", record.textFieldFontSizes);
  write("textFieldXPositions", record.textFieldXPositions);
  write("textFieldYPositions", record.textFieldYPositions);
  write("textColors", record.textColors);
  write("textBackgroundColors", record.textBackgroundColors);
  write("textBorderColors", record.textBorderColors);
  write("textShadowStrength", record.textShadowStrength);
  write("backgroundColor", record.backgroundColor);
  write("backgroundImagePath", record.backgroundImagePath);
  write("lyricDisplayScale", record.lyricDisplayScale);
  write("lyricDisplayColor", record.lyricDisplayColor);
  write("operatorLyricsLightBackgroundColor", record.operatorLyricsLightBackgroundColor);
  write("operatorLyricsLightTextColor", record.operatorLyricsLightTextColor);
  write("operatorLyricsDarkBackgroundColor", record.operatorLyricsDarkBackgroundColor);
  write("progressBarColor", record.progressBarColor);
  write("progressBarThickness", record.progressBarThickness);
  write("progressBarPosition", record.progressBarPosition);
  write("scheduledAdIntervalSeconds", record.scheduledAdIntervalSeconds);
  write("scheduledAdDurationSeconds", record.scheduledAdDurationSeconds);
  // Written as text under a name of its own; the reader parses it back with QJsonDocument.
  write("scheduledAdsJson", scheduledAudienceAdsToJson(record.scheduledAds, QJsonDocument::Compact));
  write("screenIndex", record.screenIndex);
  // Normalised once more on the way out, as are the singer colours below, so the store receives
  // the normal form even when the record was filled by another route.
  write("imageOverlay", normalizedImageOverlay(record.imageOverlay));
  write("singerLyricColors", normalizedSingerLyricColors(record.singerLyricColors));
  write("textTransparencies", record.textTransparencies);
  write("textFieldsEnabled", record.textFieldsEnabled);
}

// Members that are absent or of the wrong type leave the current value alone, so a partial section
// changes only what it names.
AudienceSettings audienceSettingsFromJson(const QJsonObject& section, const QString& platformKey,
                                          const AudienceSettings& current,
                                          const std::function<bool(const QString&)>& pathCheck) {
  // The background and overlay steps call pathCheck without testing it, so it has to hold a
  // function.
  Q_ASSERT(pathCheck);
  AudienceSettings r = current;
  const int n = static_cast<int>(r.textFields.size());

  // The type is tested first because toBool() answers false for an absent member, which would
  // switch the marquee off.
  if (section.value(QStringLiteral("marqueeEnabled")).isBool())
    r.marqueeEnabled = section.value(QStringLiteral("marqueeEnabled")).toBool();
  if (section.value(QStringLiteral("marqueeAtTop")).isBool())
    r.marqueeAtTop = section.value(QStringLiteral("marqueeAtTop")).toBool();

  // Shared by the calls below; it is read only after jsonInteger answered true, so a value left
  // from an earlier member is not used by mistake.
  int integer = 0;
  if (jsonInteger(section, QStringLiteral("marqueeSingerCount"), integer))
    r.marqueeSingerCount = zarn_clamp_marquee_singer_count(integer);
  if (jsonInteger(section, QStringLiteral("marqueeSpeed"), integer)) r.marqueeSpeed = zarn_clamp_marquee_speed(integer);
  if (jsonInteger(section, QStringLiteral("progressBarThickness"), integer))
    r.progressBarThickness = zarn_clamp_progress_bar_thickness(integer);
  if (jsonInteger(section, QStringLiteral("scheduledAdIntervalSeconds"), integer))
    r.scheduledAdIntervalSeconds = clampScheduledAdIntervalSeconds(integer);
  if (jsonInteger(section, QStringLiteral("scheduledAdDurationSeconds"), integer))
    r.scheduledAdDurationSeconds = clampScheduledAdDurationSeconds(integer);

  double real = 0;
  if (jsonReal(section, QStringLiteral("lyricDisplayScale"), real)) r.lyricDisplayScale = zarn_clamp_lyric_display_scale(real);
  if (jsonReal(section, QStringLiteral("textShadowStrength"), real))
    r.textShadowStrength = zarn_clamp_text_shadow_strength(real);

  // An absent direction passes the held one through the normaliser again, which keeps a single
  // path for both cases.
  r.marqueeDirection = marqueeDirectionOf(jsonStringOr(section, QStringLiteral("marqueeDirection"), r.marqueeDirection));
  r.progressBarPosition =
      progressBarPositionOf(jsonStringOr(section, QStringLiteral("progressBarPosition"), r.progressBarPosition));

  // Two fallbacks with different jobs: held replaces a member that is missing, while fallback
  // replaces a text that is no usable colour. A section without "backgroundColor" keeps the
  // present background; one with an unusable text there gives "#000000".
  const auto color = [&section](const QString& name, const QString& held, const QString& fallback) {
    return normalizedHexColor(jsonStringOr(section, name, held), fallback);
  };
  r.backgroundColor = color(QStringLiteral("backgroundColor"), r.backgroundColor, QStringLiteral("#000000"));
  r.marqueeBackgroundColor =
      color(QStringLiteral("marqueeBackgroundColor"), r.marqueeBackgroundColor, QStringLiteral("#000000"));
  r.marqueeTextColor = color(QStringLiteral("marqueeTextColor"), r.marqueeTextColor, QStringLiteral("#FFFFFF"));
  r.lyricDisplayColor = color(QStringLiteral("lyricDisplayColor"), r.lyricDisplayColor, QStringLiteral("#FFFFFF"));
  r.operatorLyricsLightBackgroundColor = color(QStringLiteral("operatorLyricsLightBackgroundColor"),
                                               r.operatorLyricsLightBackgroundColor, QStringLiteral("#E6E6E6"));
  r.operatorLyricsLightTextColor =
      color(QStringLiteral("operatorLyricsLightTextColor"), r.operatorLyricsLightTextColor, QStringLiteral("#1A1A1A"));
  r.operatorLyricsDarkBackgroundColor = color(QStringLiteral("operatorLyricsDarkBackgroundColor"),
                                              r.operatorLyricsDarkBackgroundColor, QStringLiteral("#1A1A1A"));
  r.progressBarColor = color(QStringLiteral("progressBarColor"), r.progressBarColor, QStringLiteral("#FFFFFF"));

  if (section.value(QStringLiteral("singerLyricColors")).isArray()) {
    const QJsonArray array = section.value(QStringLiteral("singerLyricColors")).toArray();
    QStringList colors;
    // An entry that is not a string becomes an empty one instead of being skipped, so later
    // colours keep their place: in ["#FF0000", 7, "#00FF00"] the third colour stays at index 2.
    // Entries beyond the fifth are ignored.
    for (qsizetype i = 0; i < array.size() && i < 5; ++i) colors.append(array.at(i).isString() ? array.at(i).toString() : QString());
    r.singerLyricColors = normalizedSingerLyricColors(colors);
  }

  // An absent or differently typed member gives an empty array, so the loop does nothing.
  const QJsonArray texts = section.value(QStringLiteral("textFields")).toArray();
  for (int k = 0; k < n && k < texts.size(); ++k)
    if (texts.at(k).isString()) r.textFields[k] = messageTextOf(texts.at(k).toString());

  // Two names are accepted for the sizes. "textFontSizes" wins; "fieldFontSizes" is consulted when
  // the first is absent, not an array or empty, and the two are not mixed entry by entry.
  QJsonArray sizes = section.value(QStringLiteral("textFontSizes")).toArray();
  if (sizes.isEmpty()) sizes = section.value(QStringLiteral("fieldFontSizes")).toArray();
  // An entry that is not a number is passed over while k still advances: [40, null, 60] sets
  // fields 0 and 2 and leaves field 1 as it was.
  for (int k = 0; k < n && k < sizes.size() && k < r.textFieldFontSizes.size(); ++k)
    if (sizes.at(k).isDouble()) r.textFieldFontSizes[k] = fontSizeOf(sizes.at(k).toDouble(), k);

  const QJsonArray xs = section.value(QStringLiteral("textXPositions")).toArray();
  for (int k = 0; k < n && k < xs.size() && k < r.textFieldXPositions.size(); ++k)
    if (xs.at(k).isDouble()) r.textFieldXPositions[k] = xPositionOf(xs.at(k).toDouble(), k);
  // X and Y are read independently, so a section with only one of the arrays moves the fields
  // along that axis alone.
  const QJsonArray ys = section.value(QStringLiteral("textYPositions")).toArray();
  for (int k = 0; k < n && k < ys.size() && k < r.textFieldYPositions.size(); ++k)
    if (ys.at(k).isDouble()) r.textFieldYPositions[k] = yPositionOf(ys.at(k).toDouble(), k);

  // Tested for an array first, since otherwise an absent member would hand the normaliser an empty
  // list in place of the current flags. JSON booleans arrive as real booleans, so storedFlags is
  // not needed here.
  if (section.value(QStringLiteral("textFieldsEnabled")).isArray())
    r.textFieldsEnabled = normalizedEnabledFlags(section.value(QStringLiteral("textFieldsEnabled")).toArray().toVariantList(), n);
  if (section.value(QStringLiteral("textTransparencies")).isArray())
    r.textTransparencies =
        normalizedPercentList(section.value(QStringLiteral("textTransparencies")).toArray().toVariantList(), n);

  readJsonColorList(section, QStringLiteral("textColors"), r.textColors, QStringLiteral("#FFFFFF"));
  readJsonColorList(section, QStringLiteral("textBackgroundColors"), r.textBackgroundColors, QStringLiteral("#000000"));
  readJsonColorList(section, QStringLiteral("textBorderColors"), r.textBorderColors, QStringLiteral("#FFFFFF"));

  // Only the entry under this platform's key is looked at. No such entry keeps the current
  // picture, an empty path removes it, an accepted path replaces it and a refused path keeps the
  // current one.
  const QJsonValue backgrounds = section.value(QStringLiteral("backgroundImagesByPlatform"));
  if (backgrounds.isObject() && backgrounds.toObject().value(platformKey).isString()) {
    const QString path = backgrounds.toObject().value(platformKey).toString().trimmed();
    if (path.isEmpty()) {
      r.backgroundImagePath.clear();
    } else if (pathCheck(path)) {
      r.backgroundImagePath = cleanedPath(path);
    }
  }

  const QJsonValue overlays = section.value(QStringLiteral("imageOverlaysByPlatform"));
  if (overlays.isObject() && overlays.toObject().value(platformKey).isObject()) {
    QVariantMap overlay = normalizedImageOverlay(overlays.toObject().value(platformKey).toObject().toVariantMap());
    const QString path = overlay.value(QStringLiteral("path")).toString();
    // The overlay's own path decides for the whole: if it is refused, its layers are dropped with
    // it and the current overlay stays. An empty path is no obstacle, so an overlay may consist of
    // layers only.
    if (path.isEmpty() || pathCheck(path)) {
      QVariantList kept;
      const QVariantList layers = overlay.value(QStringLiteral("layers")).toList();
      for (const QVariant& layer : layers) {
        const QVariantMap map = layer.toMap();
        // Text layers have no picture to check. Any other layer must pass with its path, and one
        // that fails is left out while the rest keep their order.
        if (map.value(QStringLiteral("type")).toString() == QLatin1String("text") ||
            pathCheck(map.value(QStringLiteral("path")).toString()))
          kept.append(layer);
      }
      overlay.insert(QStringLiteral("layers"), kept);
      r.imageOverlay = overlay;
    }
  }

  if (section.value(QStringLiteral("scheduledAds")).isArray())
    r.scheduledAds = scheduledAudienceAdsFromVariantList(section.value(QStringLiteral("scheduledAds")).toArray().toVariantList());
  return r;
}

// Writes the names audienceSettingsFromJson reads. The marquee text and the screen index are in
// neither direction, so they stay as they are in the receiving record.
QJsonObject audienceSettingsToJson(const AudienceSettings& record, const QString& platformKey) {
  QJsonObject section;
  section.insert(QStringLiteral("marqueeEnabled"), record.marqueeEnabled);
  section.insert(QStringLiteral("marqueeAtTop"), record.marqueeAtTop);
  section.insert(QStringLiteral("marqueeSingerCount"), record.marqueeSingerCount);
  section.insert(QStringLiteral("marqueeSpeed"), record.marqueeSpeed);
  section.insert(QStringLiteral("progressBarThickness"), record.progressBarThickness);
  section.insert(QStringLiteral("scheduledAdIntervalSeconds"), record.scheduledAdIntervalSeconds);
  section.insert(QStringLiteral("scheduledAdDurationSeconds"), record.scheduledAdDurationSeconds);
  section.insert(QStringLiteral("lyricDisplayScale"), record.lyricDisplayScale);
  section.insert(QStringLiteral("textShadowStrength"), record.textShadowStrength);
  section.insert(QStringLiteral("marqueeDirection"), record.marqueeDirection);
  section.insert(QStringLiteral("backgroundColor"), record.backgroundColor);
  section.insert(QStringLiteral("marqueeBackgroundColor"), record.marqueeBackgroundColor);
  section.insert(QStringLiteral("marqueeTextColor"), record.marqueeTextColor);
  section.insert(QStringLiteral("lyricDisplayColor"), record.lyricDisplayColor);
  section.insert(QStringLiteral("operatorLyricsLightBackgroundColor"), record.operatorLyricsLightBackgroundColor);
  section.insert(QStringLiteral("operatorLyricsLightTextColor"), record.operatorLyricsLightTextColor);
  section.insert(QStringLiteral("operatorLyricsDarkBackgroundColor"), record.operatorLyricsDarkBackgroundColor);
  section.insert(QStringLiteral("progressBarColor"), record.progressBarColor);
  section.insert(QStringLiteral("progressBarPosition"), record.progressBarPosition);
  section.insert(QStringLiteral("singerLyricColors"), jsonStrings(record.singerLyricColors));
  section.insert(QStringLiteral("textFields"), jsonStrings(record.textFields));
  section.insert(QStringLiteral("textColors"), jsonStrings(record.textColors));
  section.insert(QStringLiteral("textBackgroundColors"), jsonStrings(record.textBackgroundColors));
  section.insert(QStringLiteral("textBorderColors"), jsonStrings(record.textBorderColors));
  QJsonArray sizes;
  for (const QVariant& size : record.textFieldFontSizes) sizes.append(size.toDouble());
  // The same sizes go out under both names the reader accepts, so a reader that knows just one of
  // them still finds the sizes.
  section.insert(QStringLiteral("textFontSizes"), sizes);
  section.insert(QStringLiteral("fieldFontSizes"), sizes);
  QJsonArray xs;
  // Positions are whole numbers in the record and are written as such; sizes above keep their
  // fraction.
  for (const QVariant& x : record.textFieldXPositions) xs.append(x.toInt());
  section.insert(QStringLiteral("textXPositions"), xs);
  QJsonArray ys;
  for (const QVariant& y : record.textFieldYPositions) ys.append(y.toInt());
  section.insert(QStringLiteral("textYPositions"), ys);
  section.insert(QStringLiteral("textFieldsEnabled"), QJsonArray::fromVariantList(record.textFieldsEnabled));
  section.insert(QStringLiteral("textTransparencies"), QJsonArray::fromVariantList(record.textTransparencies));
  // Holds this platform's entry alone; a caller that wants to keep entries of other platforms has
  // to merge them in. An empty path is written too, and reading it back clears the picture.
  section.insert(QStringLiteral("backgroundImagesByPlatform"), QJsonObject{{platformKey, record.backgroundImagePath}});
  section.insert(QStringLiteral("imageOverlaysByPlatform"),
                 QJsonObject{{platformKey, QJsonObject::fromVariantMap(normalizedImageOverlay(record.imageOverlay))}});
  // The serialiser returns JSON text, which is parsed again so that the section holds a real
  // array, the form the reader's isArray() test expects, and not a string.
  section.insert(QStringLiteral("scheduledAds"),
                 QJsonDocument::fromJson(scheduledAudienceAdsToJson(record.scheduledAds, QJsonDocument::Compact)).array());
  return section;
}

}  // namespace zarn::qtquick
