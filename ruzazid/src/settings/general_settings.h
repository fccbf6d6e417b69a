// The general settings record: the main window's column shares and folded
// panels, the library's start-up behaviour, the diagnostics switches, the
// owner password verifier, the common search word limit, the area labels
// and the function-row hotbar at start-up, event recovery at start-up and
// on quit, and what the statistics keep. The layout fields, the verifier
// and the recovery switches never enter the portable document. Pure value
// functions.
#pragma once

#include <QJsonObject>
#include <QSettings>
#include <QString>

namespace zarn::qtquick {

struct GeneralSettings {
  double mainSingerColumnFraction = 0.36;
  double mainQueueColumnFraction = 0.22;
  bool ruzazidPanelCollapsed = false;
  bool fillerPanelCollapsed = false;
  bool utilityPanelCollapsed = false;
  bool fullRefreshAtStartup = false;
  bool skipStartupMediaIndex = false;
  bool diagnosticsEnabled = false;
  bool crashDumpsEnabled = true;
  bool capabilitiesAtStartup = false;
  bool debuggingMode = false;
  QString adminPasswordHash;
  int commonSearchCacheWordLimit = 25000;
  bool showAreaLabels = true;
  bool functionKeyHotbarVisibleAtStartup = false;
  bool automaticallyLoadLastSession = true;
  bool saveSessionOnQuit = true;
  bool persistenceEnabled = true;
  bool saveSingers = true;
  bool saveSongs = true;
  bool saveArtists = true;
  int snapshotLimit = 500;
};

// Moves the older column layout (0.30 and 0.25) to the current one, keeps a
// salted verifier as stored and an older digest lower-cased, and drops any
// other verifier text.
GeneralSettings readGeneralSettings(const QSettings& store, const GeneralSettings& current);
void writeGeneralSettings(QSettings& store, const GeneralSettings& settings);

GeneralSettings readGeneralPortableSections(const QJsonObject& application, const QJsonObject& media,
                                            const QJsonObject& search, const QJsonObject& diagnostics,
                                            const QJsonObject& statistics, const GeneralSettings& current);
// The members this record adds to the "application" and "media" sections,
// and the three sections it fills alone.
QJsonObject writeGeneralApplicationMembers(const GeneralSettings& settings);
QJsonObject writeGeneralMediaMembers(const GeneralSettings& settings);
QJsonObject writeSearchPortableSection(const GeneralSettings& settings);
QJsonObject writeDiagnosticsPortableSection(const GeneralSettings& settings);
QJsonObject writeStatisticsPortableSection(const GeneralSettings& settings);

}  // namespace zarn::qtquick
