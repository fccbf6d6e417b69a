/*
 * Moves the DJ profiles and the current selection between QSettings and JSON values. The profile
 * list and the venue repositories are each one JSON text under one key; the selection's other
 * values are plain texts. Reading the list puts usable password digests into
 * legacyPasswordRecords, and writing it drops them. A caller that needs those records must
 * therefore keep them before it writes the list back, because the next read will not find them.
 */
#include "settings/profile_settings.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include "settings/portable_members.h"
#include "settings/settings_store.h"

namespace zarn::qtquick {
namespace {

constexpr int kVenueNameLimit = 80;

const QString kItemsKey = QStringLiteral("profiles/items");
const QString kMarkerKey = QStringLiteral("profiles/securityStoreInitialized");
const QString kRepositoriesKey = QStringLiteral("profiles/sharedVenueRepositories");

// An absent key, empty bytes and broken JSON all give nothing. The kind of root is left to the
// caller: the profile list needs an array, the repositories an object.
std::optional<QJsonDocument> storedJson(const QSettings& store, const QString& key) {
  if (!store.contains(key)) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(store.value(key).toByteArray(), &error);
  if (error.error != QJsonParseError::NoError) return std::nullopt;
  return document;
}

}  // namespace

DjProfileStoreSettings readDjProfileStoreSettings(const QSettings& store, const QJsonArray& current) {
  DjProfileStoreSettings result;
  // Stored profiles are appended after the current ones, which count towards the limit: with one
  // current profile, at most 49 stored ones follow.
  result.items = current;
  const std::optional<QJsonDocument> document = storedJson(store, kItemsKey);
  if (!document || !document->isArray()) return result;
  const QJsonArray stored = document->array();
  for (const QJsonValue& element : stored) {
    if (result.items.size() >= kStoredProfileLimit || !element.isObject()) break;
    QJsonObject profile = element.toObject();
    const QString id = profile.value(QStringLiteral("id")).toString();
    // These elements are passed over without ending the walk or using up a place in the limit.
    // "default" is the id a fresh selection starts with, and no stored profile may bring it in.
    if (id.isEmpty() || id == QLatin1String("default") || !profile.value(QStringLiteral("settings")).isObject()) {
      continue;
    }
    // Set only once an element has passed the checks, so a list holding nothing but "default" or
    // malformed entries leaves it false.
    result.profilesSeen = true;
    // Lowered first, because isSha256Hex takes only a-f; a digest stored in capitals is thus still
    // recognised.
    const QString digest = profile.value(QStringLiteral("passwordHash")).toString().toLower();
    if (isSha256Hex(digest)) {
      result.legacyPasswordRecords.insert(
          id, QJsonObject{{QStringLiteral("algorithm"), QStringLiteral("legacy-sha256")},
                          {QStringLiteral("hash"), digest}});
    }
    // Removed whether or not the digest was valid, so a malformed one is dropped without a record.
    profile.remove(QStringLiteral("passwordHash"));
    result.items.append(profile);
  }
  return result;
}

void writeDjProfileStoreSettings(QSettings& store, const QJsonArray& profiles) {
  QJsonArray items;
  for (const QJsonValue& element : profiles) {
    // The reader stops at the first element that is no object, so writing one would hide every
    // profile after it.
    if (!element.isObject()) continue;
    QJsonObject profile = element.toObject();
    profile.remove(QStringLiteral("passwordHash"));
    items.append(profile);
  }
  writeSettingIfChanged(store, kItemsKey, QJsonDocument(items).toJson(QJsonDocument::Compact));
}

bool readProfileSecurityStoreInitialized(const QSettings& store) { return storedBool(store, kMarkerKey, false); }

// The marker is only ever set to true here, and an absent key reads as false.
void markProfileSecurityStoreInitialized(QSettings& store) { writeSettingIfChanged(store, kMarkerKey, true); }

ProfileSelectionSettings readProfileSelectionSettings(const QSettings& store,
                                                      const ProfileSelectionSettings& defaults) {
  ProfileSelectionSettings s = defaults;
  s.selectedDJProfileId = storedText(store, QStringLiteral("profiles/selectedId"), s.selectedDJProfileId);
  s.selectedVenueId = storedText(store, QStringLiteral("profiles/selectedVenueId"), s.selectedVenueId);
  // Trimming comes before the cut, so leading blanks do not use up the 80 characters. The writer
  // stores the name as given; the limit applies on reading.
  s.activeDJVenueName =
      storedText(store, QStringLiteral("profiles/activeVenueName"), s.activeDJVenueName).trimmed().left(kVenueNameLimit);
  const std::optional<QJsonDocument> repositories = storedJson(store, kRepositoriesKey);
  // Broken JSON or another kind of root keeps the repositories from the defaults.
  if (repositories && repositories->isObject()) s.sharedVenueRepositories = repositories->object();
  return s;
}

void writeProfileSelectionSettings(QSettings& store, const ProfileSelectionSettings& s) {
  writeSettingIfChanged(store, QStringLiteral("profiles/selectedId"), s.selectedDJProfileId);
  writeSettingIfChanged(store, QStringLiteral("profiles/selectedVenueId"), s.selectedVenueId);
  writeSettingIfChanged(store, QStringLiteral("profiles/activeVenueName"), s.activeDJVenueName);
  writeSettingIfChanged(store, kRepositoriesKey,
                        QJsonDocument(s.sharedVenueRepositories).toJson(QJsonDocument::Compact));
}

}  // namespace zarn::qtquick
