// The interface settings record: the application font size and control
// metrics, how the main window opens, the dialog screen, the windows that
// open at start-up, the Settings pane shown last, the command label modes
// and the singer list's count. Native keys in groups `application` and
// `interface`; portable sections "application" and "interface". Pure value
// functions.
#pragma once

#include <QJsonObject>
#include <QSettings>
#include <QString>
#include <QVariantMap>

namespace zarn::qtquick {

struct InterfaceSettings {
  int fontSize = 13;
  int panelControlFontSize = 14;
  int compactControlFontSize = 14;
  int controlHeight = 40;
  double controlWidthScale = 1.2;
  QString windowOpenMode = QStringLiteral("maximized");
  int dialogScreenIndex = -1;
  QVariantMap startupOpenWindows;
  int settingsPaneIndex = 0;
  QString commandLabelMode = QStringLiteral("both");
  QString toolbarCommandLabelMode = QStringLiteral("both");
  QString singerCommandLabelMode = QStringLiteral("both");
  QString playbackCommandLabelMode = QStringLiteral("both");
  QString fillerCommandLabelMode = QStringLiteral("both");
  QString libraryCommandLabelMode = QStringLiteral("both");
  int singerSongCountMode = 0;
};

// The screen count bounds the dialog screen index (-1 when there is none).
InterfaceSettings readInterfaceSettings(const QSettings& store, const InterfaceSettings& current, int screenCount);
void writeInterfaceSettings(QSettings& store, const InterfaceSettings& settings);

// Reads the root's "application" and "interface" sections. The start-up
// window map is replaced even when the member is missing; the pane index
// is not portable.
InterfaceSettings readInterfacePortableSections(const QJsonObject& root, const InterfaceSettings& current,
                                                int screenCount);
QJsonObject writeApplicationPortableSection(const InterfaceSettings& settings);
QJsonObject writeInterfacePortableSection(const InterfaceSettings& settings);

// "text" or "icon" when the trimmed text is exactly that word; else "both".
QString normalizeCommandLabelMode(const QString& text);
// "fullscreen" when the trimmed text is exactly that; else "maximized".
QString normalizeWindowOpenMode(const QString& text);
// The known window keys present in the map, each with a bool value.
QVariantMap filterStartupOpenWindows(const QVariantMap& windows);

// The interface metric clamps: 10..32, 24..72, and 0.75..2.0 with 1.2 for a
// value that is not a finite number.
int clampInterfaceFontSize(int value);
int clampInterfaceControlHeight(int value);
double clampInterfaceControlWidthScale(double value);

}  // namespace zarn::qtquick
