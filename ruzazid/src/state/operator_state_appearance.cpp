// The operator state's appearance: the theme preset and custom skin, the
// effective palette and its colour helpers, chrome, material effects and
// component metrics, the interface metrics and command labels, the lyric
// colours, the interface language, the copy kept in the active DJ profile,
// and the classic skin import. Setters never refuse: they normalise, skip
// an unchanged value, store, report and save (GUI thread only).
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "appearance/appearance_options.h"
#include "appearance/classic_skin_palette.h"
#include "appearance/theme_colors.h"
#include "appearance/theme_preset_index.h"
#include "settings/settings_store.h"
#include "startup/interface_language.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/setting_limits.h"

namespace zarn::qtquick {
namespace {

// The id of the editable skin, which has no palette of its own in the preset index:
// themeBasePreset tells which preset lies beneath it.
const QString kCustom = QStringLiteral("custom");
// Used for two things: the preset that unknown ids fall back to, and the DJ profile id that
// storeAppearanceInVenue leaves alone. Changing the text changes both.
const QString kDefault = QStringLiteral("default");

// Accepts #1a2B3c but not #FFF or a colour name. Callers must trim first, since the closing anchor
// would also match before a final line break.
bool isHexColor(const QString& trimmed) {
  static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
  return pattern.match(trimmed).hasMatch();
}

// Keeps the keys of the nested theme maps to ASCII letters and digits with a letter first: depth2
// passes, while 2depth, a.b and an empty name do not.
bool isThemeValueName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9]*$"));
  return pattern.match(name).hasMatch();
}

// Any alpha is dropped. The result is lower case, whereas setAccentColor and storeSignalColor keep
// upper case, so compare such texts without regard to case.
QString lowerHex(const QColor& color) { return color.name(QColor::HexRgb).toLower(); }

// The match is exact and case-sensitive; an unknown id yields the fallback, not the value
// currently set.
QString oneOf(const QString& value, const QStringList& ids, const QString& fallback) {
  return ids.contains(value) ? value : fallback;
}

// Stores value into group -> key of a value map; false when it is already
// there within 0.001.
bool storeThemeValue(QVariantMap& map, const QString& group, const QString& key, double value) {
  // toMap gives a copy, so the changed group has to be inserted into the outer map again or the
  // edit would be lost. A group not there yet starts empty and is created by that insert.
  QVariantMap values = map.value(group).toMap();
  const auto found = values.constFind(key);
  // With 0.5 stored, 0.5004 counts as unchanged and 0.502 is written. A key that is missing is
  // written even when the value is 0.
  if (found != values.cend() && std::abs(found->toDouble() - value) < 0.001) return false;
  values.insert(key, value);
  map.insert(group, values);
  return true;
}

// True for QApplication too, which derives from QGuiApplication; false for a plain
// QCoreApplication or when no application object exists. applyApplicationFontSize needs this
// before touching the GUI font.
bool isApplicationGui() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

// ---- Palette ----

// The picker's preset ids: the bundled and the operator's own presets in
// their order, then "custom".
QStringList ZarnQtQuickOperatorState::builtInThemePresetIds() const { return skinPresetIds(); }

// While the custom skin is selected, skinPreset_ names no preset to look up, so the remembered
// base supplies the sections and colours beneath it.
QString ZarnQtQuickOperatorState::themeBasePreset() const {
  return skinPreset_ == kCustom ? themeBasePreset_ : skinPreset_;
}

QString ZarnQtQuickOperatorState::themePreset() const { return skinPreset_; }
void ZarnQtQuickOperatorState::setThemePreset(const QString& value) { setSkinPreset(value); }

// Rebuilds the cached palette that the colour getters read. It must run after a change to the
// preset, its base, the custom colours, the accent or the appearance mode, and before the change
// is announced, or the interface would read the old colours.
void ZarnQtQuickOperatorState::refreshEffectiveSkinColors() {
  const QString base = themeBasePreset();
  const QVariantMap dark = themePresetSection(base, QStringLiteral("darkSkin"));
  effectiveSkinColors_ = effectiveSkinPalette(themePresetSkinColors(base), dark, customSkinColors_, skinPreset_,
                                              appearanceMode_, accentColor_);
}

// The fallback covers only a role missing from the palette; a role that is present is returned as
// stored, even if its text is empty.
QString ZarnQtQuickOperatorState::effectiveSkinColor(const QString& role, const QString& fallback) const {
  const auto found = effectiveSkinColors_.constFind(role);
  return found == effectiveSkinColors_.cend() ? fallback : found->toString();
}

QString ZarnQtQuickOperatorState::canvasColor() const {
  // The literals in this getter and the ones below form a dark palette, used role by role where
  // the effective palette has no entry, for example while it is still empty.
  return effectiveSkinColor(QStringLiteral("canvas"), QStringLiteral("#15171B"));
}
QString ZarnQtQuickOperatorState::surfaceColor() const {
  return effectiveSkinColor(QStringLiteral("surface"), QStringLiteral("#1B1D22"));
}
QString ZarnQtQuickOperatorState::raisedColor() const {
  return effectiveSkinColor(QStringLiteral("raised"), QStringLiteral("#23262D"));
}
QString ZarnQtQuickOperatorState::selectionColor() const {
  return effectiveSkinColor(QStringLiteral("selectionSurface"), QStringLiteral("#252D3A"));
}
QString ZarnQtQuickOperatorState::borderColor() const {
  return effectiveSkinColor(QStringLiteral("border"), QStringLiteral("#363B44"));
}
QString ZarnQtQuickOperatorState::textPrimaryColor() const {
  return effectiveSkinColor(QStringLiteral("textPrimary"), QStringLiteral("#F4F5F7"));
}
QString ZarnQtQuickOperatorState::textSecondaryColor() const {
  return effectiveSkinColor(QStringLiteral("textSecondary"), QStringLiteral("#AEB5BF"));
}

// Mixes the canvas with black on a light canvas and with white on a dark one, at a weight of 0.18,
// so the result follows the canvas of any theme.
QString ZarnQtQuickOperatorState::sunkenSurfaceColor() const {
  const QString canvas = canvasColor();
  bool light = appearanceMode_ == QLatin1String("light");
  // The system mode does not say whether the canvas is light, so its luminance decides; exactly
  // 0.179 counts as light. The two explicit modes are taken at their word.
  if (appearanceMode_ == QLatin1String("system")) light = relativeLuminance(parsedColor(canvas)) >= 0.179;
  return mixedColor(canvas, light ? QStringLiteral("#000000") : QStringLiteral("#FFFFFF"), 0.18);
}

QVariantMap ZarnQtQuickOperatorState::statusColors() const {
  // A copy, so that the overrides below colour the status keys only and do not leak into the
  // palette that the rest of the interface reads.
  QVariantMap palette = effectiveSkinColors_;
  // Replacing three palette roles recolours each key mapped to them: with the override on, away
  // and paused both show the caution colour. The hot colour has no role here.
  if (overrideStatusColors_) {
    palette.insert(QStringLiteral("success"), playbackGoColor_);
    palette.insert(QStringLiteral("danger"), playbackNoGoColor_);
    palette.insert(QStringLiteral("warning"), playbackCautionColor_);
  }
  // Each pair is a status key and the palette role that colours it. The names need not agree:
  // error takes danger, and skipped takes textSecondary.
  static const std::pair<const char*, const char*> keys[] = {
      {"success", "success"},          {"warning", "warning"},         {"error", "danger"},
      {"away", "warning"},             {"ready", "success"},           {"live", "success"},
      {"paused", "warning"},           {"danger", "danger"},           {"skipped", "textSecondary"},
      {"offline", "textSecondary"},    {"next", "accent"},             {"info", "accent"},
      {"sessionSingers", "accent"},    {"sessionSongsPlayed", "success"}, {"sessionStart", "accent"},
      {"venueRegular", "venueRegular"}, {"sessionEnd", "textSecondary"}, {"sessionLive", "success"},
      {"sessionSearch", "warning"},    {"auditAdded", "accent"},       {"auditLoaded", "accent"},
      {"auditQueued", "warning"},      {"auditRecorded", "success"}};
  QVariantMap colors;
  // There is no fallback at this point: a role the palette lacks leaves its key in the map with an
  // invalid value.
  for (const auto& [key, role] : keys) colors.insert(QLatin1String(key), palette.value(QLatin1String(role)));
  return colors;
}

QVariantMap ZarnQtQuickOperatorState::themeDefinitionFor(const QString& id) const {
  return themeDefinitionFromIndex(themePresetIndex(), id);
}

QString ZarnQtQuickOperatorState::contrastColor(const QString& preferred, const QString& background,
                                                double minimum) const {
  // Contrast ratios run from 1 to 21, so a request of 30 is treated as 21. NaN is caught first
  // because clamp would let it through; it becomes 1, which any pair of colours meets.
  const double target = std::isnan(minimum) ? 1.0 : std::clamp(minimum, 1.0, 21.0);
  return lowerHex(adjustedForContrast(parsedColor(preferred), {parsedColor(background)}, target));
}

double ZarnQtQuickOperatorState::contrastRatio(const QString& foreground, const QString& background) const {
  return colorContrastRatio(parsedColor(foreground), parsedColor(background));
}

// Chooses whichever of black and white contrasts more, black on a tie. On a white surface black
// reaches 21 and white 1, so the answer is #000000.
QString ZarnQtQuickOperatorState::surfaceTextColor(const QString& background) const {
  const QColor surface = parsedColor(background);
  return colorContrastRatio(QColor(0, 0, 0), surface) >= colorContrastRatio(QColor(255, 255, 255), surface)
             ? QStringLiteral("#000000")
             : QStringLiteral("#FFFFFF");
}

// Unlike contrastColor, this passes four backgrounds at once, so that one text colour can be used
// on the canvas, the surface, the raised areas and the selection.
QString ZarnQtQuickOperatorState::themeTextColor(const QString& preferred) const {
  const QList<QColor> backgrounds{parsedColor(canvasColor()), parsedColor(surfaceColor()), parsedColor(raisedColor()),
                                  parsedColor(selectionColor())};
  return lowerHex(adjustedForContrast(parsedColor(preferred), backgrounds, kTextContrastTarget));
}

// ---- Theme preset and custom skin ----

void ZarnQtQuickOperatorState::finishAppearanceChange(const QString& message) {
  // Callers assign their fields first, because the profile copy is captured from the live state.
  // The copy is made before the save and the signal, so both find djProfiles_ up to date.
  status_ = message;
  storeAppearanceInVenue();
  saveSettings(false);
  emit changed();
}

// Only a repeated choice of custom is skipped. Choosing a preset that is already active applies it
// again, which discards the accent, chrome and material changes made on top of it; resetCustomSkin
// relies on that.
void ZarnQtQuickOperatorState::setSkinPreset(const QString& value) {
  const QString preset = skinPresetIds().contains(value) ? value : kDefault;
  if (preset == kCustom) {
    // Going on would store custom as its own base, and themeBasePreset would no longer lead to a
    // real preset.
    if (skinPreset_ == kCustom) return;
    // The custom skin starts from exactly what is on screen.
    themeBasePreset_ = skinPreset_;
    customSkinColors_ = effectiveSkinColors_;
  } else {
    // A theme without a chrome section, or without one of its members, gets the neutral values
    // given here, the same ones importClassicWinampSkin sets.
    const QVariantMap chrome = themeDefinitionFor(preset).value(QStringLiteral("chrome")).toMap();
    themeBasePreset_ = preset;
    customSkinColors_ = themePresetSkinColors(preset);
    chromePreset_ = chrome.value(QStringLiteral("preset"), QStringLiteral("system")).toString();
    chromeTrim_ = chrome.value(QStringLiteral("trim"), QStringLiteral("automatic")).toString();
    chromeTexture_ = chrome.value(QStringLiteral("texture"), QStringLiteral("automatic")).toString();
    chromeThickness_ = chrome.value(QStringLiteral("thickness"), 1.0).toDouble();
    chromeShading_ = chrome.value(QStringLiteral("shading"), 0.35).toDouble();
    // Effect and metric overrides were made for the theme being left, so they do not carry over to
    // the new preset.
    themeEffects_.clear();
    themeComponentMetrics_.clear();
    // The accent is kept outside the skin colours and handed to effectiveSkinPalette separately,
    // so it has to be replaced before the refresh below.
    accentColor_ = themePresetSkinColors(preset).value(QStringLiteral("accent")).toString();
  }
  // Assigned only now because the custom branch above still needs the old name as its base.
  skinPreset_ = preset;
  refreshEffectiveSkinColors();
  finishAppearanceChange(QStringLiteral("Theme set to %1").arg(preset));
}

void ZarnQtQuickOperatorState::setCustomSkinColor(const QString& role, const QString& color) {
  const QVariantMap defaults = themePresetSkinColors(kDefault);
  // The default preset's roles are the list of what may be set; an unknown role is ignored without
  // a message.
  if (!defaults.contains(role)) return;
  // The first edit of a preset turns the visible palette into a custom skin, so changing only
  // border leaves the other colours as they were on screen.
  if (skinPreset_ != kCustom) {
    themeBasePreset_ = skinPreset_;
    customSkinColors_ = effectiveSkinColors_;
  }
  // The fallback is the role's present colour, or the default preset's if the custom skin has
  // none. The skin becomes custom whatever text was given for the colour.
  const QString fallback = customSkinColors_.contains(role) ? customSkinColors_.value(role).toString()
                                                            : defaults.value(role).toString();
  customSkinColors_.insert(role, normalizedHexColor(color, fallback));
  skinPreset_ = kCustom;
  // The accent is held both in the custom colours and in accentColor_, and the two must be kept in
  // step here.
  if (role == QLatin1String("accent")) accentColor_ = customSkinColors_.value(role).toString();
  refreshEffectiveSkinColors();
  finishAppearanceChange(QStringLiteral("Theme palette updated"));
}

// The base, the chrome, the accent and the overrides are reset by setSkinPreset, which does not
// return early for default even when it is already selected.
void ZarnQtQuickOperatorState::resetCustomSkin() {
  customSkinColors_ = themePresetSkinColors(kDefault);
  setSkinPreset(kDefault);
}

// A valid colour given by the caller is the base; otherwise the accent.
void ZarnQtQuickOperatorState::buildMonochromaticSkin(const QString& color) {
  themeBasePreset_ = kDefault;
  // The old accent is still needed here as the fallback base, so accentColor_ may be replaced only
  // after this call. The chrome settings and material overrides stay as they are.
  customSkinColors_ = monochromaticSkinColors(normalizedHexColor(color, accentColor_));
  skinPreset_ = kCustom;
  accentColor_ = customSkinColors_.value(QStringLiteral("accent")).toString();
  refreshEffectiveSkinColors();
  finishAppearanceChange(QStringLiteral("Monochromatic theme built"));
}

void ZarnQtQuickOperatorState::setAccentColor(const QString& value) {
  const QString trimmed = value.trimmed();
  // Unlike the skin colour setters, this one turns bad text away with a message and keeps the
  // current accent.
  if (!isHexColor(trimmed)) {
    status_ = QStringLiteral("Accent color must be #RRGGBB");
    emit changed();
    return;
  }
  // Upper case gives one spelling to compare and store: after #ff8800 has been set, #FF8800 counts
  // as the same colour and causes no save.
  const QString accent = trimmed.toUpper();
  if (accent == accentColor_) return;
  accentColor_ = accent;
  refreshEffectiveSkinColors();
  finishAppearanceChange(QStringLiteral("Accent color updated"));
}

void ZarnQtQuickOperatorState::setAppearanceMode(const QString& value) {
  // Only the exact lower-case names select a fixed mode; Dark with a capital, or an empty text,
  // means system.
  const QString mode =
      value == QLatin1String("light") || value == QLatin1String("dark") ? value : QStringLiteral("system");
  if (mode == appearanceMode_) return;
  appearanceMode_ = mode;
  refreshEffectiveSkinColors();
  finishAppearanceChange(QStringLiteral("Appearance mode set to %1").arg(mode));
}

// ---- Chrome, effects and component metrics ----

QVariantList ZarnQtQuickOperatorState::chromePresetOptions() const { return zarn::qtquick::chromePresetOptions(); }
// The namespace is spelled out because the bare name would find this member again and call it
// without end.
QVariantList ZarnQtQuickOperatorState::chromeTrimOptions() const { return zarn::qtquick::chromeTrimOptions(); }
QVariantList ZarnQtQuickOperatorState::chromeTextureOptions() const { return zarn::qtquick::chromeTextureOptions(); }
QString ZarnQtQuickOperatorState::chromeTrimColor() const { return zarn::qtquick::chromeTrimColor(chromeTrim_, accentColor_); }

// The value must already be a known id, which the callers ensure through oneOf. The status text is
// left alone, unlike in finishAppearanceChange.
void ZarnQtQuickOperatorState::storeChromeId(QString& field, const QString& value) {
  if (field == value) return;
  field = value;
  storeAppearanceInVenue();
  saveSettings(false);
  emit changed();
}

void ZarnQtQuickOperatorState::setChromePreset(const QString& value) {
  // An unknown id selects the neutral choice instead of keeping the current one; the trim and
  // texture setters below do the same.
  storeChromeId(chromePreset_, oneOf(value, chromePresetIds(), QStringLiteral("system")));
}
void ZarnQtQuickOperatorState::setChromeTrim(const QString& value) {
  storeChromeId(chromeTrim_, oneOf(value, chromeTrimIds(), QStringLiteral("automatic")));
}
void ZarnQtQuickOperatorState::setChromeTexture(const QString& value) {
  storeChromeId(chromeTexture_, oneOf(value, chromeTextureIds(), QStringLiteral("automatic")));
}

// Slider values: no `changed`, writes coalesced by the save timer.
void ZarnQtQuickOperatorState::storeSliderValue(double& field, double value) {
  // A NaN would pass this test, since comparing it gives false, and would then be stored. The
  // callers therefore replace values that are not finite beforehand.
  if (std::abs(value - field) < 0.001) return;
  field = value;
  storeAppearanceInVenue();
  scheduleSettingsSave(true);
  publishAppearanceState();
}

void ZarnQtQuickOperatorState::setChromeThickness(double value) {
  // The finite test comes before the clamp, so infinity gives the neutral 1.0 and not the upper
  // end, while 7 is limited to 5.
  storeSliderValue(chromeThickness_, std::clamp(std::isfinite(value) ? value : 1.0, 1.0, 5.0));
}
void ZarnQtQuickOperatorState::setChromeShading(double value) {
  // Values that are not finite give 0.35, which is also the shading setSkinPreset uses for a theme
  // that names none.
  storeSliderValue(chromeShading_, std::clamp(std::isfinite(value) ? value : 0.35, 0.0, 1.0));
}

void ZarnQtQuickOperatorState::setThemeEffectValue(const QString& group, const QString& key, double value) {
  static const QStringList groups{QStringLiteral("light"),          QStringLiteral("material"),
                                  QStringLiteral("bevel"),          QStringLiteral("textureOverlay"),
                                  QStringLiteral("shadow"),         QStringLiteral("highlight")};
  const QString groupName = group.trimmed();
  const QString keyName = key.trimmed();
  // The group must be one of the six above, but the key may be any well-formed name. A refusal
  // leaves the status text as it was.
  if (!groups.contains(groupName) || !isThemeValueName(keyName)) return;
  // Values outside the range are limited, so 12 is kept as 10; NaN and infinity both become 0.
  const double number = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 10.0);
  if (!storeThemeValue(themeEffects_, groupName, keyName, number)) return;
  status_ = QStringLiteral("Theme material updated");
  storeAppearanceInVenue();
  // As with the other sliders, the save is coalesced and the two publish calls stand in for the
  // broad changed signal.
  scheduleSettingsSave(true);
  publishPlaybackControlState();
  publishAppearanceState();
}

void ZarnQtQuickOperatorState::setThemeComponentMetric(const QString& component, const QString& metric,
                                                       double value) {
  const QString componentName = component.trimmed();
  const QString metricName = metric.trimmed();
  // Here neither name is checked against a list, so each new well-formed pair adds an entry that
  // stays until the overrides are cleared.
  if (!isThemeValueName(componentName) || !isThemeValueName(metricName)) return;
  // Metrics have a wider range than the effect values: 300 becomes 256, and NaN or infinity
  // becomes 0.
  const double number = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 256.0);
  if (!storeThemeValue(themeComponentMetrics_, componentName, metricName, number)) return;
  status_ = QStringLiteral("Theme component metrics updated");
  storeAppearanceInVenue();
  scheduleSettingsSave(true);
  publishPlaybackControlState();
  publishAppearanceState();
}

void ZarnQtQuickOperatorState::resetThemeMaterialOverrides() {
  // With nothing to clear there is no status text and no save. The chrome settings do not count as
  // overrides and are not touched by this reset.
  if (themeEffects_.isEmpty() && themeComponentMetrics_.isEmpty()) return;
  themeEffects_.clear();
  themeComponentMetrics_.clear();
  finishAppearanceChange(QStringLiteral("Theme material overrides reset"));
}

// The setters have already stored their values; this saves directly instead of leaving it to the
// coalesced save that the slider setters schedule.
void ZarnQtQuickOperatorState::saveThemeEditorSettings() {
  status_ = QStringLiteral("Theme settings saved");
  saveSettings(false);
  emit changed();
}

// Decides whether statusColors takes the playback signal colours or the theme's own. This setter
// does not refresh the profile copy, as storeSignalColor does for the colours themselves.
void ZarnQtQuickOperatorState::setOverrideStatusColors(bool value) {
  if (overrideStatusColors_ == value) return;
  overrideStatusColors_ = value;
  saveSettings(false);
  emit changed();
}

// The caution colour travels with the profile like the other three: a
// profile that kept an older one would bring it back at the next load.
void ZarnQtQuickOperatorState::storeSignalColor(QString& field, const QString& value, const char* message) {
  // Three outcomes: bad text changes only the status, an equal colour changes nothing, and a new
  // one is stored in upper case, copied to the profile and saved. The changed signal goes out in
  // each case.
  const QString trimmed = value.trimmed();
  if (!isHexColor(trimmed)) {
    status_ = QStringLiteral("Playback signal colors must be #RRGGBB");
  } else if (trimmed.toUpper() != field) {
    field = trimmed.toUpper();
    status_ = QString::fromLatin1(message);
    storeAppearanceInVenue();
    saveSettings(false);
  }
  emit changed();
}

void ZarnQtQuickOperatorState::setPlaybackGoColor(const QString& value) {
  storeSignalColor(playbackGoColor_, value, "Playback GO color updated");
}
void ZarnQtQuickOperatorState::setPlaybackNoGoColor(const QString& value) {
  storeSignalColor(playbackNoGoColor_, value, "Playback NO GO color updated");
}
void ZarnQtQuickOperatorState::setPlaybackCautionColor(const QString& value) {
  storeSignalColor(playbackCautionColor_, value, "Playback CAUTION color updated");
}
void ZarnQtQuickOperatorState::setPlaybackHotColor(const QString& value) {
  storeSignalColor(playbackHotColor_, value, "Playback HOT color updated");
}

// ---- Interface metrics and labels ----

void ZarnQtQuickOperatorState::applyApplicationFontSize() {
  if (!isApplicationGui()) return;
  // Starting from the current application font keeps its family and weight; only the pixel size is
  // replaced.
  QFont font = QGuiApplication::font();
  font.setPixelSize(applicationFontSize_);
  QGuiApplication::setFont(font);
}

// The counterpart of finishAppearanceChange for values that may change in quick succession: the
// save is coalesced, and two narrower publish calls replace the changed signal.
void ZarnQtQuickOperatorState::finishMetricChange(const QString& message) {
  status_ = message;
  storeAppearanceInVenue();
  scheduleSettingsSave(true);
  publishPlaybackControlState();
  publishAppearanceState();
}

void ZarnQtQuickOperatorState::setApplicationFontSize(int value) {
  const int size = zarn_clamp_application_font_size(value);
  // Traced before the comparison, so requests that have no effect are recorded too, and before the
  // assignment, while the member still holds the previous size.
  writeSessionTraceEvent(QStringLiteral("appearance.fontSize"),
                         {{QStringLiteral("requested"), value},
                          {QStringLiteral("normalized"), size},
                          {QStringLiteral("previous"), applicationFontSize_}});
  if (size == applicationFontSize_) return;
  applicationFontSize_ = size;
  // The font is applied before the change is published, so whoever reacts to the update already
  // finds the new application font.
  applyApplicationFontSize();
  finishMetricChange(QStringLiteral("Application font size %1 px").arg(size));
}

void ZarnQtQuickOperatorState::setInterfacePanelControlFontSize(int value) {
  const int size = clampInterfaceFontSize(value);
  // The limited value is compared, not the requested one, so pushing further past a limit causes
  // no repeated saves. The size, height and width setters around this one work the same way.
  if (size == interfacePanelControlFontSize_) return;
  interfacePanelControlFontSize_ = size;
  finishMetricChange(QStringLiteral("Panel control font size %1 px").arg(size));
}

void ZarnQtQuickOperatorState::setInterfaceCompactControlFontSize(int value) {
  const int size = clampInterfaceFontSize(value);
  if (size == interfaceCompactControlFontSize_) return;
  interfaceCompactControlFontSize_ = size;
  finishMetricChange(QStringLiteral("Compact control font size %1 px").arg(size));
}

void ZarnQtQuickOperatorState::setInterfaceControlHeight(int value) {
  const int height = clampInterfaceControlHeight(value);
  if (height == interfaceControlHeight_) return;
  interfaceControlHeight_ = height;
  finishMetricChange(QStringLiteral("Control height %1 px").arg(height));
}

void ZarnQtQuickOperatorState::setInterfaceControlWidthScale(double value) {
  const double scale = clampInterfaceControlWidthScale(value);
  if (std::abs(scale - interfaceControlWidthScale_) < 0.001) return;
  interfaceControlWidthScale_ = scale;
  // The status shows two decimals, so 1.25 reads 1.25x, although the stored scale keeps its full
  // precision.
  finishMetricChange(QStringLiteral("Control width scale %1x").arg(scale, 0, 'f', 2));
}

void ZarnQtQuickOperatorState::setAnimationMode(const QString& value) {
  const QString mode = normalizeAnimationMode(value);
  if (mode == animationMode_) return;
  animationMode_ = mode;
  finishAppearanceChange(QStringLiteral("Animation fade length set to %1").arg(mode));
}

void ZarnQtQuickOperatorState::setShowChromeUponHover(const QString& value) {
  const QString mode = normalizeShowChromeUponHover(value);
  if (mode == showChromeUponHover_) return;
  showChromeUponHover_ = mode;
  // Saved and published, but neither copied into the active profile here nor announced through
  // changed.
  saveSettings(false);
  publishAppearanceState();
}

void ZarnQtQuickOperatorState::setCommandLabelMode(const QString& value) {
  const QString mode = normalizeCommandLabelMode(value);
  QString* fields[] = {&commandLabelMode_,         &toolbarCommandLabelMode_, &singerCommandLabelMode_,
                       &playbackCommandLabelMode_, &fillerCommandLabelMode_,  &libraryCommandLabelMode_};
  // Skipped only if all six fields already agree. If a single area differs, the general setting
  // overwrites it together with the rest.
  if (std::all_of(std::begin(fields), std::end(fields), [&mode](const QString* field) { return *field == mode; })) {
    return;
  }
  for (QString* field : fields) *field = mode;
  finishAppearanceChange(QStringLiteral("Command labels set to %1").arg(mode));
}

// Changes one area and leaves commandLabelMode_ as it is, so the general mode can differ from that
// of an area until setCommandLabelMode makes them equal again.
void ZarnQtQuickOperatorState::storeLabelMode(QString& field, const QString& value) {
  const QString mode = normalizeCommandLabelMode(value);
  if (field == mode) return;
  field = mode;
  storeAppearanceInVenue();
  saveSettings(false);
  emit changed();
}

void ZarnQtQuickOperatorState::setToolbarCommandLabelMode(const QString& value) {
  storeLabelMode(toolbarCommandLabelMode_, value);
}
void ZarnQtQuickOperatorState::setSingerCommandLabelMode(const QString& value) {
  storeLabelMode(singerCommandLabelMode_, value);
}
void ZarnQtQuickOperatorState::setPlaybackCommandLabelMode(const QString& value) {
  storeLabelMode(playbackCommandLabelMode_, value);
}
void ZarnQtQuickOperatorState::setLibraryCommandLabelMode(const QString& value) {
  storeLabelMode(libraryCommandLabelMode_, value);
}

void ZarnQtQuickOperatorState::setShowAreaLabels(bool value) {
  if (showAreaLabels_ == value) return;
  showAreaLabels_ = value;
  storeAppearanceInVenue();
  saveSettings(false);
  emit changed();
}

// ---- Lyric colours ----

void ZarnQtQuickOperatorState::setLyricDisplayColor(const QString& value) {
  // The current colour is passed as the fallback. The change is reported to the audience
  // presentation instead of through changed, and no profile copy is made.
  const QString color = normalizedHexColor(value, lyricDisplayColor_);
  if (color == lyricDisplayColor_) return;
  lyricDisplayColor_ = color;
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::setLyricDisplayScale(double value) {
  const double scale = zarn_clamp_lyric_display_scale(value);
  // The tolerance is finer than the 0.001 of the other scales: a step of 0.0005 is ignored for the
  // control width but stored here.
  if (std::abs(scale - lyricDisplayScale_) < 0.0001) return;
  lyricDisplayScale_ = scale;
  scheduleSettingsSave(true);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::storeOperatorLyricsColor(QString& field, const QString& value) {
  // The field is both the fallback and the target, so it is overwritten only after the new text
  // has been normalised. These colours do not notify the audience presentation.
  const QString color = normalizedHexColor(value, field);
  if (color == field) return;
  field = color;
  saveSettings(false);
  emit changed();
}

void ZarnQtQuickOperatorState::setOperatorLyricsLightBackgroundColor(const QString& value) {
  storeOperatorLyricsColor(operatorLyricsLightBackgroundColor_, value);
}
void ZarnQtQuickOperatorState::setOperatorLyricsLightTextColor(const QString& value) {
  storeOperatorLyricsColor(operatorLyricsLightTextColor_, value);
}
void ZarnQtQuickOperatorState::setOperatorLyricsDarkBackgroundColor(const QString& value) {
  storeOperatorLyricsColor(operatorLyricsDarkBackgroundColor_, value);
}

QString ZarnQtQuickOperatorState::operatorLyricsBackgroundColor() const {
  // Follows the canvas actually shown, not appearanceMode_. For #15171B the lightness is (27 + 21)
  // / 2 / 255, about 0.09, so the dark colour is used; exactly 0.5 also counts as dark.
  return hslLightness(parsedColor(canvasColor())) > 0.5 ? operatorLyricsLightBackgroundColor_
                                                         : operatorLyricsDarkBackgroundColor_;
}

QString ZarnQtQuickOperatorState::operatorLyricsTextColor() const {
  // The test must stay the same as for the background, or text and background could come from
  // different sets. On a dark canvas the text is fixed to white.
  return hslLightness(parsedColor(canvasColor())) > 0.5 ? operatorLyricsLightTextColor_ : QStringLiteral("#FFFFFF");
}

// ---- Interface language ----

QString ZarnQtQuickOperatorState::uiLanguage() const { return configuredUiLanguage(); }

void ZarnQtQuickOperatorState::setUiLanguage(const QString& value) {
  // The current language comes from the stored configuration and not from a member, so an
  // unsupported or already configured value writes nothing and sends no signal.
  if (!isSupportedUiLanguage(value) || value == uiLanguage()) return;
  // The language is written straight to QSettings under its own key, apart from saveSettings, and
  // is announced by its own signal instead of changed.
  QSettings store;
  writeSettingIfChanged(store, QStringLiteral("application/uiLanguage"), value);
  emit uiLanguageChanged();
}

// ---- The active DJ profile's copy ----

// Only the appearance travels here: the profile's whole settings snapshot
// belongs to the profiles, which replace this member with theirs.
void ZarnQtQuickOperatorState::storeAppearanceInVenue() {
  // Without a selected profile, or with the default one, the appearance lives in the general
  // settings only.
  if (selectedDJProfileId_.isEmpty() || selectedDJProfileId_ == kDefault) return;
  for (qsizetype index = 0; index < djProfiles_.size(); ++index) {
    if (!djProfiles_.at(index).isObject()) continue;
    // Json objects and arrays are values, so each level is edited as a copy and must be put back
    // from the inside out: settings into venue, venue into venues, venues into profile, profile
    // into djProfiles_. Leaving out one step loses the change.
    QJsonObject profile = djProfiles_.at(index).toObject();
    if (profile.value(QStringLiteral("id")).toString() != selectedDJProfileId_) continue;
    const QJsonObject appearance = writeAppearancePortableSection(captureAppearanceSettings());
    QJsonObject settings = profile.value(QStringLiteral("settings")).toObject();
    settings.insert(QStringLiteral("appearance"), appearance);
    profile.insert(QStringLiteral("settings"), settings);
    // With a venue selected, the same appearance is written to the profile and to that venue, so
    // the two copies agree.
    if (!selectedVenueId_.isEmpty()) {
      QJsonArray venues = profile.value(QStringLiteral("venues")).toArray();
      for (qsizetype v = 0; v < venues.size(); ++v) {
        QJsonObject venue = venues.at(v).toObject();
        // The search does not stop at the first match, so each venue carrying the selected id is
        // updated; entries that are not objects are passed over unchanged.
        if (!venues.at(v).isObject() || venue.value(QStringLiteral("id")).toString() != selectedVenueId_) continue;
        QJsonObject venueSettings = venue.value(QStringLiteral("settings")).toObject();
        venueSettings.insert(QStringLiteral("appearance"), appearance);
        // Storing the appearance also takes these four filler members out of the venue's settings;
        // the profile's own settings keep theirs.
        for (const char* member : {"fillerTracks", "fillerPlaylists", "fillerUnshuffledPlaylists", "fillerPlaylistName"}) {
          venueSettings.remove(QLatin1String(member));
        }
        venue.insert(QStringLiteral("settings"), venueSettings);
        venues.replace(v, venue);
      }
      profile.insert(QStringLiteral("venues"), venues);
    }
    djProfiles_.replace(index, profile);
    // The rows are rebuilt after the replacement so that they reflect the new profile. The search
    // then ends with the first profile that matches.
    rebuildDJProfileRows();
    return;
  }
}

// ---- Classic skin import ----

void ZarnQtQuickOperatorState::importClassicWinampSkin(const QString& path) {
  // Reports a failure and ends the import. Each use comes before the first theme field is written,
  // so a failed import leaves the current theme as it was.
  auto stop = [this](const QString& message) {
    status_ = message;
    emit changed();
  };
  const QUrl url(path);
  if (!url.isLocalFile()) return stop(QStringLiteral("Winamp skins must be dropped from a local file or folder"));
  const QFileInfo target(url.toLocalFile());
  if (!target.exists()) return stop(QStringLiteral("Dropped Winamp skin was not found"));

  ClassicSkinFiles files;
  if (target.isDir()) {
    for (const QString& name : classicSkinFileNames()) {
      QByteArray bytes = readClassicSkinFolderFile(target.absoluteFilePath(), name);
      // Files that yield no bytes are left out, so for a folder the check for the main files
      // further down also means that they have content.
      if (!bytes.isEmpty()) files.insert(name, std::move(bytes));
    }
  } else {
    const QString suffix = target.fileName().section(QLatin1Char('.'), -1).toLower();
    // For a name without a dot, section returns the whole name, so a file called just zip would
    // pass as an archive; the separate dot test prevents that.
    if (!target.fileName().contains(QLatin1Char('.')) || (suffix != QLatin1String("wsz") && suffix != QLatin1String("zip"))) {
      return stop(QStringLiteral("Drop a classic Winamp .wsz, .zip, or extracted skin folder"));
    }
    QString error;
    files = readClassicSkinArchive(target.absoluteFilePath(), error);
    if (!error.isEmpty()) return stop(error);
  }
  // One of these three files is enough; only a skin with none of them is refused.
  if (!files.contains(QStringLiteral("main.bmp")) && !files.contains(QStringLiteral("pledit.bmp")) &&
      !files.contains(QStringLiteral("pledit.txt"))) {
    return stop(QStringLiteral("Dropped skin does not look like a classic Winamp skin"));
  }

  const QVariantMap skin = classicSkinPalette(files);
  const QVariantMap defaults = themePresetSkinColors(kDefault);
  QVariantMap palette = skin;
  // Goes through the default roles, not the skin's, so the palette ends up with an entry for each
  // of them. A role the skin lacks arrives as empty text, with the default colour as its fallback.
  for (auto role = defaults.cbegin(); role != defaults.cend(); ++role) {
    palette.insert(role.key(), normalizedHexColor(skin.value(role.key()).toString(), role.value().toString()));
  }
  // From here on the import can no longer fail. The skin supplies only colours, so the chrome
  // returns to its neutral values and older overrides are dropped; all of this has to be set
  // before the refresh and the profile copy.
  themeBasePreset_ = kDefault;
  customSkinColors_ = palette;
  skinPreset_ = kCustom;
  accentColor_ = palette.value(QStringLiteral("accent")).toString();
  chromePreset_ = QStringLiteral("system");
  chromeTrim_ = QStringLiteral("automatic");
  chromeTexture_ = QStringLiteral("automatic");
  chromeThickness_ = 1.0;
  chromeShading_ = 0.35;
  themeEffects_.clear();
  themeComponentMetrics_.clear();
  refreshEffectiveSkinColors();
  finishAppearanceChange(QStringLiteral("Imported classic Winamp skin as a custom theme"));
}

}  // namespace zarn::qtquick
