/*
 * Reads and writes the interface record natively and as two portable sections, with one set of
 * normalising functions behind both readers, so a value ends in the same range whichever source it
 * came from. Readers begin with the caller's current record, and the dialog screen is also fitted
 * to the number of screens passed in. The general label mode has to be settled before the per-area
 * modes, which fall back to it. The writers put out values as held, except the start-up windows,
 * which they filter again.
 */
#include "settings/interface_settings.h"

#include <QJsonValue>

#include <algorithm>
#include <array>
#include <cmath>

#include "settings/portable_members.h"
#include "settings/settings_store.h"
#include "zarn/setting_limits.h"

namespace zarn::qtquick {
namespace {

// The highest pane index, so 0 to 16 are kept and a stored 20 becomes 16. Adding a pane means
// raising this.
constexpr int kLastSettingsPane = 16;
constexpr int kLastSongCountMode = 2;

// The names accepted in the start-up window map, natively and in the portable document alike. A
// window missing from this list is dropped on every read and write.
constexpr std::array<const char*, 9> kStartupWindowKeys{"audience",   "library", "music",
                                                        "soundboard", "equalizer", "profiles",
                                                        "remoteQueue", "manageSingers", "typographyPreview"};

// Gives a valid screen index or -1. With two screens, 3 becomes 1, 1 stays and -5 becomes -1; with
// no screens every index becomes -1.
int dialogScreenWithin(int index, int screenCount) {
  if (index > screenCount - 1) return screenCount > 0 ? screenCount - 1 : -1;
  return std::max(index, -1);
}

// The portable areas of the per-area label modes, beside their fields.
struct LabelArea {
  // The name inside the portable "commandLabelAreas" object, not a native key.
  const char* member;
  QString InterfaceSettings::*field;
};
// Serves only the portable reader and writer. The native functions spell out their keys, so a new
// area needs a row here and a line in each of them.
const std::array<LabelArea, 5> kLabelAreas{{{"toolbar", &InterfaceSettings::toolbarCommandLabelMode},
                                            {"singers", &InterfaceSettings::singerCommandLabelMode},
                                            {"playback", &InterfaceSettings::playbackCommandLabelMode},
                                            {"filler", &InterfaceSettings::fillerCommandLabelMode},
                                            {"library", &InterfaceSettings::libraryCommandLabelMode}}};

}  // namespace

// Surrounding blanks are ignored but case counts: " icon " gives "icon", while "Icon", an empty
// text and unknown words all give "both".
QString normalizeCommandLabelMode(const QString& text) {
  const QString mode = text.trimmed();
  if (mode == QLatin1String("text") || mode == QLatin1String("icon")) return mode;
  return QStringLiteral("both");
}

// There are two outcomes only, so an unknown or empty mode opens maximized.
QString normalizeWindowOpenMode(const QString& text) {
  return text.trimmed() == QLatin1String("fullscreen") ? QStringLiteral("fullscreen") : QStringLiteral("maximized");
}

// A listed window that is absent stays absent instead of becoming false. Values are turned into
// real booleans, which matters because an INI store can return the text "false", and toBool()
// reads that as false.
QVariantMap filterStartupOpenWindows(const QVariantMap& windows) {
  QVariantMap filtered;
  for (const char* key : kStartupWindowKeys) {
    const QString name = QString::fromLatin1(key);
    const auto entry = windows.constFind(name);
    if (entry != windows.cend()) filtered.insert(name, entry.value().toBool());
  }
  return filtered;
}

int clampInterfaceFontSize(int value) { return std::clamp(value, 10, 32); }

int clampInterfaceControlHeight(int value) { return std::clamp(value, 24, 72); }

// NaN would pass through std::clamp unchanged, so it is replaced first. Infinity takes the same
// path and gives 1.2, not the upper bound of 2.0.
double clampInterfaceControlWidthScale(double value) {
  if (!std::isfinite(value)) value = 1.2;
  return std::clamp(value, 0.75, 2.0);
}

// The screen count is applied at each read, so an index saved with more screens attached is
// lowered in the returned record, and a later write stores the lowered value.
InterfaceSettings readInterfaceSettings(const QSettings& store, const InterfaceSettings& current, int screenCount) {
  InterfaceSettings settings = current;
  // This size goes through the library's limit function; the two control font sizes below use the
  // local range of 10 to 32.
  settings.fontSize =
      zarn_clamp_application_font_size(storedInt(store, QStringLiteral("application/fontSize"), current.fontSize));
  settings.panelControlFontSize = clampInterfaceFontSize(
      storedInt(store, QStringLiteral("interface/panelControlFontSize"), current.panelControlFontSize));
  settings.compactControlFontSize = clampInterfaceFontSize(
      storedInt(store, QStringLiteral("interface/compactControlFontSize"), current.compactControlFontSize));
  settings.controlHeight =
      clampInterfaceControlHeight(storedInt(store, QStringLiteral("interface/controlHeight"), current.controlHeight));
  settings.controlWidthScale = clampInterfaceControlWidthScale(
      storedDouble(store, QStringLiteral("interface/controlWidthScale"), current.controlWidthScale));
  settings.windowOpenMode =
      normalizeWindowOpenMode(storedText(store, QStringLiteral("application/windowOpenMode"), current.windowOpenMode));
  settings.dialogScreenIndex = dialogScreenWithin(
      storedInt(store, QStringLiteral("application/dialogScreenIndex"), current.dialogScreenIndex), screenCount);
  settings.startupOpenWindows = filterStartupOpenWindows(
      storedMap(store, QStringLiteral("application/startupOpenWindows"), current.startupOpenWindows));
  settings.settingsPaneIndex = std::clamp(
      storedInt(store, QStringLiteral("application/settingsPaneIndex"), current.settingsPaneIndex), 0, kLastSettingsPane);
  settings.commandLabelMode = normalizeCommandLabelMode(
      storedText(store, QStringLiteral("application/commandLabelMode"), current.commandLabelMode));
  // A store from before the per-area modes gives every area the general one.
  const QString general = settings.commandLabelMode;
  // The general mode is already normalised here, so an area without a key gets a valid word. The
  // area's own value in current is not consulted, unlike the fallback of the other settings.
  settings.toolbarCommandLabelMode =
      normalizeCommandLabelMode(storedText(store, QStringLiteral("application/toolbarCommandLabelMode"), general));
  settings.singerSongCountMode = std::clamp(
      storedInt(store, QStringLiteral("application/singerSongCountMode"), current.singerSongCountMode), 0,
      kLastSongCountMode);
  settings.singerCommandLabelMode =
      normalizeCommandLabelMode(storedText(store, QStringLiteral("application/singerCommandLabelMode"), general));
  settings.playbackCommandLabelMode =
      normalizeCommandLabelMode(storedText(store, QStringLiteral("application/playbackCommandLabelMode"), general));
  settings.fillerCommandLabelMode =
      normalizeCommandLabelMode(storedText(store, QStringLiteral("application/fillerCommandLabelMode"), general));
  settings.libraryCommandLabelMode =
      normalizeCommandLabelMode(storedText(store, QStringLiteral("application/libraryCommandLabelMode"), general));
  return settings;
}

// Numbers and modes are stored without a range check, as the next read applies one. The window map
// is filtered so that an unlisted name held in memory does not reach the store.
void writeInterfaceSettings(QSettings& store, const InterfaceSettings& settings) {
  writeSettingIfChanged(store, QStringLiteral("application/fontSize"), settings.fontSize);
  writeSettingIfChanged(store, QStringLiteral("interface/panelControlFontSize"), settings.panelControlFontSize);
  writeSettingIfChanged(store, QStringLiteral("interface/compactControlFontSize"), settings.compactControlFontSize);
  writeSettingIfChanged(store, QStringLiteral("interface/controlHeight"), settings.controlHeight);
  writeSettingIfChanged(store, QStringLiteral("interface/controlWidthScale"), settings.controlWidthScale);
  writeSettingIfChanged(store, QStringLiteral("application/windowOpenMode"), settings.windowOpenMode);
  writeSettingIfChanged(store, QStringLiteral("application/dialogScreenIndex"), settings.dialogScreenIndex);
  writeSettingIfChanged(store, QStringLiteral("application/startupOpenWindows"),
                        filterStartupOpenWindows(settings.startupOpenWindows));
  writeSettingIfChanged(store, QStringLiteral("application/settingsPaneIndex"), settings.settingsPaneIndex);
  writeSettingIfChanged(store, QStringLiteral("application/commandLabelMode"), settings.commandLabelMode);
  writeSettingIfChanged(store, QStringLiteral("application/toolbarCommandLabelMode"), settings.toolbarCommandLabelMode);
  writeSettingIfChanged(store, QStringLiteral("application/singerCommandLabelMode"), settings.singerCommandLabelMode);
  writeSettingIfChanged(store, QStringLiteral("application/singerSongCountMode"), settings.singerSongCountMode);
  writeSettingIfChanged(store, QStringLiteral("application/playbackCommandLabelMode"),
                        settings.playbackCommandLabelMode);
  writeSettingIfChanged(store, QStringLiteral("application/fillerCommandLabelMode"), settings.fillerCommandLabelMode);
  writeSettingIfChanged(store, QStringLiteral("application/libraryCommandLabelMode"), settings.libraryCommandLabelMode);
}

// Fields come from two sections, "application" and "interface". The settings pane index is not
// read from the document and keeps its current value.
InterfaceSettings readInterfacePortableSections(const QJsonObject& root, const InterfaceSettings& current,
                                                int screenCount) {
  InterfaceSettings settings = current;
  const QJsonObject application = portableSection(root, QStringLiteral("application"));
  const QJsonObject metrics = portableSection(root, QStringLiteral("interface"));
  if (const auto size = portableInteger(application, QStringLiteral("fontSize"))) {
    settings.fontSize = zarn_clamp_application_font_size(*size);
  }
  if (const auto size = portableInteger(metrics, QStringLiteral("panelControlFontSize"))) {
    settings.panelControlFontSize = clampInterfaceFontSize(*size);
  }
  if (const auto size = portableInteger(metrics, QStringLiteral("compactControlFontSize"))) {
    settings.compactControlFontSize = clampInterfaceFontSize(*size);
  }
  if (const auto height = portableInteger(metrics, QStringLiteral("controlHeight"))) {
    settings.controlHeight = clampInterfaceControlHeight(*height);
  }
  if (const auto index = portableInteger(application, QStringLiteral("dialogScreenIndex"))) {
    // Fitted to this machine: index 2 from a computer with three screens becomes 0 where there is
    // one.
    settings.dialogScreenIndex = dialogScreenWithin(*index, screenCount);
  }
  if (const auto mode = portableInteger(application, QStringLiteral("singerSongCountMode"))) {
    settings.singerSongCountMode = std::clamp(*mode, 0, kLastSongCountMode);
  }
  if (const auto scale = portableFiniteNumber(metrics, QStringLiteral("controlWidthScale"))) {
    settings.controlWidthScale = clampInterfaceControlWidthScale(*scale);
  }
  // The fallback is normalised too, so even a document without this member leaves a valid mode in
  // the record.
  settings.windowOpenMode = normalizeWindowOpenMode(
      portableString(application, QStringLiteral("windowOpenMode")).value_or(settings.windowOpenMode));
  // Replaces the map as a whole. Current entries are not merged in, so a window the document does
  // not list is gone from the result.
  settings.startupOpenWindows =
      filterStartupOpenWindows(portableSection(application, QStringLiteral("startupOpenWindows")).toVariantMap());
  // Must run before the loop over the areas, which uses the result as its fallback. With
  // "commandLabels" as "icon" and only "library" given as "text", library becomes "text" and the
  // other four areas "icon".
  settings.commandLabelMode = normalizeCommandLabelMode(
      portableString(application, QStringLiteral("commandLabels")).value_or(settings.commandLabelMode));
  const QJsonObject areas = portableSection(application, QStringLiteral("commandLabelAreas"));
  for (const LabelArea& area : kLabelAreas) {
    settings.*area.field = normalizeCommandLabelMode(
        portableString(areas, QString::fromLatin1(area.member)).value_or(settings.commandLabelMode));
  }
  return settings;
}

// Holds this record's share of the application section; writeGeneralApplicationMembers supplies
// further members for it, so names must stay distinct between the two.
QJsonObject writeApplicationPortableSection(const InterfaceSettings& settings) {
  QJsonObject areas;
  // All five areas are written even when they equal the general mode, so reading the document back
  // does not depend on the fallback.
  for (const LabelArea& area : kLabelAreas) areas.insert(QString::fromLatin1(area.member), settings.*area.field);
  return QJsonObject{
      {QStringLiteral("fontSize"), settings.fontSize},
      {QStringLiteral("windowOpenMode"), settings.windowOpenMode},
      {QStringLiteral("dialogScreenIndex"), settings.dialogScreenIndex},
      {QStringLiteral("startupOpenWindows"),
       QJsonObject::fromVariantMap(filterStartupOpenWindows(settings.startupOpenWindows))},
      {QStringLiteral("commandLabels"), settings.commandLabelMode},
      {QStringLiteral("singerSongCountMode"), settings.singerSongCountMode},
      {QStringLiteral("commandLabelAreas"), areas},
  };
}

// These members belong to the separate "interface" section; under "application" the portable
// reader would not find them.
QJsonObject writeInterfacePortableSection(const InterfaceSettings& settings) {
  return QJsonObject{{QStringLiteral("panelControlFontSize"), settings.panelControlFontSize},
                     {QStringLiteral("compactControlFontSize"), settings.compactControlFontSize},
                     {QStringLiteral("controlHeight"), settings.controlHeight},
                     {QStringLiteral("controlWidthScale"), settings.controlWidthScale}};
}

}  // namespace zarn::qtquick
