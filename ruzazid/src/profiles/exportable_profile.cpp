/*
 * Builds the portable copy of a stored profile and wraps it with its schema for the file. The
 * input stays untouched: Qt's JSON objects are values, so each nested object is taken out, changed
 * and inserted again.
 */
#include "profiles/exportable_profile.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "profiles/venue_repository.h"

namespace zarn::qtquick {
namespace {

QJsonObject withoutMediaFolderSettings(QJsonObject settings) {
  for (const char* key :
       {"mediaFolder", "mediaFolders", "activeMediaFolders", "fullMediaRefreshAtStartup", "skipStartupMediaIndex"}) {
    settings.remove(QLatin1String(key));
  }
  return settings;
}

}  // namespace

QJsonObject exportableProfile(const QJsonObject& profile, const QJsonObject& sharedRepositories) {
  QJsonObject exported = profile;
  exported.remove(QStringLiteral("passwordHash"));
  // Settings that are not an object are carried over as they stand.
  if (exported.value(QLatin1String("settings")).isObject()) {
    exported.insert(QStringLiteral("settings"),
                    withoutMediaFolderSettings(exported.value(QLatin1String("settings")).toObject()));
  }
  if (exported.contains(QLatin1String("venues"))) {
    QJsonArray venues;
    for (const QJsonValue& value : exported.value(QLatin1String("venues")).toArray()) {
      // Entries of the venue list that are not objects are left out of the export.
      if (!value.isObject()) continue;
      QJsonObject venue = value.toObject();
      // The repository has to be resolved before the next line removes the id it is looked up by.
      const QJsonObject repository = resolveVenueRepository(venue, sharedRepositories);
      venue.remove(QStringLiteral("sharedRepositoryId"));
      if (venue.value(QLatin1String("settings")).isObject()) {
        venue.insert(QStringLiteral("settings"),
                     withoutMediaFolderSettings(venue.value(QLatin1String("settings")).toObject()));
      }
      // An empty result is not inserted, so a venue without a repository gains no empty one.
      if (!repository.isEmpty()) venue.insert(QStringLiteral("repository"), repository);
      venues.append(venue);
    }
    exported.insert(QStringLiteral("venues"), venues);
  }
  return exported;
}

QByteArray djProfileFileBytes(const QJsonObject& profile, const QJsonObject& sharedRepositories) {
  const QJsonObject document{{QStringLiteral("schema"), QStringLiteral("zarn-dj-profile-v1")},
                             {QStringLiteral("profile"), exportableProfile(profile, sharedRepositories)}};
  return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

}  // namespace zarn::qtquick
