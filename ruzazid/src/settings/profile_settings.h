// The stored forms of the DJ profiles: the profile list "profiles/items",
// the marker that the profile security store exists, and the selection
// (profile, venue, active venue name, shared venue repositories). Password
// digests older versions left in the list are lifted out on reading for the
// security store and never written back. No portable section. Pure value
// functions.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QString>

namespace zarn::qtquick {

inline constexpr int kStoredProfileLimit = 50;

struct DjProfileStoreSettings {
  QJsonArray items;
  // Profile id to {"algorithm": "legacy-sha256", "hash": 64 lower-case digits}.
  QJsonObject legacyPasswordRecords;
  bool profilesSeen = false;
};

struct ProfileSelectionSettings {
  QString selectedDJProfileId = QStringLiteral("default");
  QString selectedVenueId;
  QString activeDJVenueName;
  QJsonObject sharedVenueRepositories;
};

// A stored value that is no JSON array leaves `current`; the walk stops at
// the first element that is no object and after 50 profiles.
DjProfileStoreSettings readDjProfileStoreSettings(const QSettings& store, const QJsonArray& current);
// The object elements without "passwordHash", as compact JSON.
void writeDjProfileStoreSettings(QSettings& store, const QJsonArray& profiles);

bool readProfileSecurityStoreInitialized(const QSettings& store);
void markProfileSecurityStoreInitialized(QSettings& store);

ProfileSelectionSettings readProfileSelectionSettings(const QSettings& store, const ProfileSelectionSettings& defaults);
void writeProfileSelectionSettings(QSettings& store, const ProfileSelectionSettings& settings);

}  // namespace zarn::qtquick
