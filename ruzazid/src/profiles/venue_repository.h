// A venue's event repository in the DJ profile store: the venue's own
// object, or the shared one it names by "sharedRepositoryId".
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace zarn::qtquick {

QJsonObject resolveVenueRepository(const QJsonObject& venue, const QJsonObject& sharedRepositories);

// The venue object with that id in that profile; empty (and `found` false)
// when either id is empty or unknown.
QJsonObject findProfileVenue(const QJsonArray& profiles, const QString& profileId, const QString& venueId,
                             bool* found);

struct StoredVenueRepository {
  QJsonArray profiles;
  QJsonObject sharedRepositories;
  bool stored = false;
};

// Writes the repository as that venue's (into the shared repository when
// the venue names one); nothing changes when the ids are empty or unknown.
StoredVenueRepository storeVenueRepository(const QJsonArray& profiles, const QString& profileId,
                                           const QString& venueId, const QJsonObject& repository,
                                           const QJsonObject& sharedRepositories);

}  // namespace zarn::qtquick
