/*
 * Moves the general settings record between the native store and the portable JSON sections. Both
 * readers start from a copy of the caller's current record and overwrite fields one at a time,
 * bringing the limits into range on the way; the writers put out the values as held. Two key
 * tables drive the native switches in both directions, while the portable members are named one by
 * one in the reader and again in the writers, so those names must stay in step.
 */
#include "settings/general_settings.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "settings/owner_password_verifier.h"
#include "settings/portable_members.h"
#include "settings/settings_store.h"
#include "zarn/setting_limits.h"

namespace zarn::qtquick {
namespace {

// Bounds used by both readers: a stored 20 becomes 100 and 80000 becomes 50000.
constexpr int kWordLimitLow = 100;
constexpr int kWordLimitHigh = 50000;

// Ties a native key to its field through a member pointer, so the read loop and the write loop
// cannot disagree about which key fills which field.
struct BoolKey {
  const char* key;
  bool GeneralSettings::*field;
};

// The array size must match the rows. Too many rows do not compile, but too few leave an entry
// with a null key and a null member pointer, which the loops would then use.
const std::array<BoolKey, 9> kFirstBoolKeys{{
    {"layout/ruzazidPanelCollapsed", &GeneralSettings::ruzazidPanelCollapsed},
    {"layout/fillerPanelCollapsed", &GeneralSettings::fillerPanelCollapsed},
    {"layout/utilityPanelCollapsed", &GeneralSettings::utilityPanelCollapsed},
    {"library/fullRefreshAtStartup", &GeneralSettings::fullRefreshAtStartup},
    {"library/skipStartupIndex", &GeneralSettings::skipStartupMediaIndex},
    {"diagnostics/enabled", &GeneralSettings::diagnosticsEnabled},
    {"diagnostics/crashDumpsEnabled", &GeneralSettings::crashDumpsEnabled},
    {"diagnostics/capabilitiesAtStartup", &GeneralSettings::capabilitiesAtStartup},
    {"diagnostics/debuggingMode", &GeneralSettings::debuggingMode},
}};

// A row added here covers native reading and writing only; a portable member needs its own lines
// in readGeneralPortableSections and in the matching writer.
const std::array<BoolKey, 8> kLaterBoolKeys{{
    {"application/showAreaLabels", &GeneralSettings::showAreaLabels},
    {"application/functionKeyHotbarVisibleAtStartup", &GeneralSettings::functionKeyHotbarVisibleAtStartup},
    {"recovery/automaticallyLoadLastSession", &GeneralSettings::automaticallyLoadLastSession},
    {"recovery/saveSessionOnQuit", &GeneralSettings::saveSessionOnQuit},
    {"statistics/persistenceEnabled", &GeneralSettings::persistenceEnabled},
    {"statistics/saveSingers", &GeneralSettings::saveSingers},
    {"statistics/saveSongs", &GeneralSettings::saveSongs},
    {"statistics/saveArtists", &GeneralSettings::saveArtists},
}};

// The finite test comes first because std::clamp hands NaN back unchanged. A stored 0.9 becomes
// 0.8 and 0.01 becomes 0.05, while NaN or infinity gives the current value, which is not clamped
// here.
double columnFraction(double stored, double current) {
  return std::isfinite(stored) ? std::clamp(stored, 0.05, 0.8) : current;
}

// The parse sees the text exactly as stored, because lower-casing first would alter a verifier
// that contains capitals. Only text that fails to parse is lower-cased and tested as a plain
// digest.
QString ownerPasswordVerifierFrom(const QString& stored) {
  if (parseOwnerPasswordVerifier(stored)) return stored;
  const QString digest = stored.toLower();
  return digest.isEmpty() || isSha256Hex(digest) ? digest : QString();
}

// When portableBool yields no value, the field keeps what it had, so a partial document changes
// only the switches it carries.
void takeBool(const QJsonObject& section, const char* member, bool& field) {
  if (const auto value = portableBool(section, QString::fromLatin1(member))) field = *value;
}

}  // namespace

GeneralSettings readGeneralSettings(const QSettings& store, const GeneralSettings& current) {
  GeneralSettings settings = current;
  settings.mainSingerColumnFraction = columnFraction(
      storedDouble(store, QStringLiteral("layout/mainSingerColumnFraction"), current.mainSingerColumnFraction),
      current.mainSingerColumnFraction);
  settings.mainQueueColumnFraction = columnFraction(
      storedDouble(store, QStringLiteral("layout/mainQueueColumnFraction"), current.mainQueueColumnFraction),
      current.mainQueueColumnFraction);
  // Both columns must match, within 0.0001 because they are doubles: 0.30 with 0.25 becomes 0.36
  // with 0.22, but 0.30 with 0.28 is a chosen layout and stays. The test runs on the clamped
  // values, so it needs both columns read first.
  if (std::abs(settings.mainSingerColumnFraction - 0.30) <= 0.0001 &&
      std::abs(settings.mainQueueColumnFraction - 0.25) <= 0.0001) {
    settings.mainSingerColumnFraction = 0.36;
    settings.mainQueueColumnFraction = 0.22;
  }
  for (const BoolKey& entry : kFirstBoolKeys) {
    // Member access binds tighter than the member-pointer operator, so this reads as
    // settings.*(entry.field).
    settings.*entry.field = storedBool(store, QString::fromLatin1(entry.key), current.*entry.field);
  }
  settings.adminPasswordHash =
      ownerPasswordVerifierFrom(storedText(store, QStringLiteral("admin/passwordHash"), current.adminPasswordHash));
  settings.commonSearchCacheWordLimit =
      std::clamp(storedInt(store, QStringLiteral("library/commonSearchCacheWordLimit"),
                           current.commonSearchCacheWordLimit),
                 kWordLimitLow, kWordLimitHigh);
  for (const BoolKey& entry : kLaterBoolKeys) {
    settings.*entry.field = storedBool(store, QString::fromLatin1(entry.key), current.*entry.field);
  }
  settings.snapshotLimit = zarn_clamp_statistics_snapshot_limit(
      storedInt(store, QStringLiteral("statistics/snapshotLimit"), current.snapshotLimit));
  return settings;
}

// Nothing is clamped or synced here. A word limit of 60000 set in memory is stored as 60000 and
// comes back as 50000 on the next read.
void writeGeneralSettings(QSettings& store, const GeneralSettings& settings) {
  writeSettingIfChanged(store, QStringLiteral("layout/mainSingerColumnFraction"), settings.mainSingerColumnFraction);
  writeSettingIfChanged(store, QStringLiteral("layout/mainQueueColumnFraction"), settings.mainQueueColumnFraction);
  for (const BoolKey& entry : kFirstBoolKeys) {
    writeSettingIfChanged(store, QString::fromLatin1(entry.key), settings.*entry.field);
  }
  writeSettingIfChanged(store, QStringLiteral("admin/passwordHash"), settings.adminPasswordHash);
  writeSettingIfChanged(store, QStringLiteral("library/commonSearchCacheWordLimit"),
                        settings.commonSearchCacheWordLimit);
  for (const BoolKey& entry : kLaterBoolKeys) {
    writeSettingIfChanged(store, QString::fromLatin1(entry.key), settings.*entry.field);
  }
  writeSettingIfChanged(store, QStringLiteral("statistics/snapshotLimit"), settings.snapshotLimit);
}

// The caller has already picked out the five sections. An empty one leaves its fields at their
// current values, and the order of the steps does not matter because no field depends on another.
GeneralSettings readGeneralPortableSections(const QJsonObject& application, const QJsonObject& media,
                                            const QJsonObject& search, const QJsonObject& diagnostics,
                                            const QJsonObject& statistics, const GeneralSettings& current) {
  GeneralSettings settings = current;
  takeBool(media, "fullRefreshAtStartup", settings.fullRefreshAtStartup);
  takeBool(media, "skipStartupMediaIndex", settings.skipStartupMediaIndex);
  takeBool(application, "showAreaLabels", settings.showAreaLabels);
  takeBool(application, "functionKeyHotbarVisibleAtStartup", settings.functionKeyHotbarVisibleAtStartup);
  // This switch sits in the application section, apart from the other diagnostics switches read
  // below; writeGeneralApplicationMembers puts it in the same place.
  takeBool(application, "diagnosticsEnabled", settings.diagnosticsEnabled);
  takeBool(statistics, "persistenceEnabled", settings.persistenceEnabled);
  takeBool(statistics, "saveSingers", settings.saveSingers);
  takeBool(statistics, "saveSongs", settings.saveSongs);
  takeBool(statistics, "saveArtists", settings.saveArtists);
  if (const auto limit = portableInteger(statistics, QStringLiteral("snapshotLimit"))) {
    // The same limit function as in the native reader, so both sources end in one range.
    settings.snapshotLimit = zarn_clamp_statistics_snapshot_limit(*limit);
  }
  // The portable name differs from the native key, "library/commonSearchCacheWordLimit", though
  // both fill one field.
  if (const auto words = portableInteger(search, QStringLiteral("commonFilenameWords"))) {
    settings.commonSearchCacheWordLimit = std::clamp(*words, kWordLimitLow, kWordLimitHigh);
  }
  takeBool(diagnostics, "crashDumpsEnabled", settings.crashDumpsEnabled);
  takeBool(diagnostics, "capabilitiesAtStartup", settings.capabilitiesAtStartup);
  takeBool(diagnostics, "debuggingMode", settings.debuggingMode);
  return settings;
}

// Gives only a part of the section, to be merged with the members other records add; the names
// must not collide with theirs.
QJsonObject writeGeneralApplicationMembers(const GeneralSettings& settings) {
  return QJsonObject{{QStringLiteral("showAreaLabels"), settings.showAreaLabels},
                     {QStringLiteral("functionKeyHotbarVisibleAtStartup"), settings.functionKeyHotbarVisibleAtStartup},
                     {QStringLiteral("diagnosticsEnabled"), settings.diagnosticsEnabled}};
}

QJsonObject writeGeneralMediaMembers(const GeneralSettings& settings) {
  return QJsonObject{{QStringLiteral("fullRefreshAtStartup"), settings.fullRefreshAtStartup},
                     {QStringLiteral("skipStartupMediaIndex"), settings.skipStartupMediaIndex}};
}

// The value goes out as held, and the portable reader clamps it when it comes back.
QJsonObject writeSearchPortableSection(const GeneralSettings& settings) {
  return QJsonObject{{QStringLiteral("commonFilenameWords"), settings.commonSearchCacheWordLimit}};
}

// The main diagnostics switch is absent because it travels with the application members.
QJsonObject writeDiagnosticsPortableSection(const GeneralSettings& settings) {
  return QJsonObject{{QStringLiteral("crashDumpsEnabled"), settings.crashDumpsEnabled},
                     {QStringLiteral("capabilitiesAtStartup"), settings.capabilitiesAtStartup},
                     {QStringLiteral("debuggingMode"), settings.debuggingMode}};
}

// Each name here is looked up again by the portable reader; renaming one on a single side makes
// the reader keep its current value without any error.
QJsonObject writeStatisticsPortableSection(const GeneralSettings& settings) {
  return QJsonObject{{QStringLiteral("persistenceEnabled"), settings.persistenceEnabled},
                     {QStringLiteral("saveSingers"), settings.saveSingers},
                     {QStringLiteral("saveSongs"), settings.saveSongs},
                     {QStringLiteral("saveArtists"), settings.saveArtists},
                     {QStringLiteral("snapshotLimit"), settings.snapshotLimit}};
}

}  // namespace zarn::qtquick
