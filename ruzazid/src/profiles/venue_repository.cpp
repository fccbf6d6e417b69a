/*
 * Finds a venue by profile and venue id and reads or replaces its repository. All three public
 * functions work on values: the caller's arrays and objects are never changed, and a store answers
 * with new copies that the caller has to keep.
 */
#include "profiles/venue_repository.h"

namespace zarn::qtquick {
namespace {

const QString kVenues = QStringLiteral("venues");
const QString kRepository = QStringLiteral("repository");
const QString kShared = QStringLiteral("sharedRepositoryId");

// Positions in the profile list and in that profile's venue list. Both stay -1 unless the venue
// was found, so testing venue alone is enough.
struct VenuePlace {
  qsizetype profile = -1;
  qsizetype venue = -1;
};

VenuePlace locateVenue(const QJsonArray& profiles, const QString& profileId, const QString& venueId) {
  VenuePlace place;
  if (profileId.isEmpty() || venueId.isEmpty()) return place;
  for (qsizetype p = 0; p < profiles.size(); ++p) {
    const QJsonObject profile = profiles.at(p).toObject();
    if (profile.value(QStringLiteral("id")).toString() != profileId) continue;
    const QJsonArray venues = profile.value(kVenues).toArray();
    for (qsizetype v = 0; v < venues.size(); ++v) {
      if (venues.at(v).toObject().value(QStringLiteral("id")).toString() != venueId) continue;
      place.profile = p;
      place.venue = v;
      return place;
    }
    // Only the first profile with the id is searched; a later one with the same id is not reached.
    return place;
  }
  return place;
}

}  // namespace

QJsonObject resolveVenueRepository(const QJsonObject& venue, const QJsonObject& sharedRepositories) {
  const QString shared = venue.value(kShared).toString();
  // A shared id wins over the venue's own repository, and an id unknown to the shared ones gives
  // an empty object rather than falling back to it.
  if (!shared.isEmpty()) return sharedRepositories.value(shared).toObject();
  return venue.value(kRepository).toObject();
}

QJsonObject findProfileVenue(const QJsonArray& profiles, const QString& profileId, const QString& venueId,
                             bool* found) {
  const VenuePlace place = locateVenue(profiles, profileId, venueId);
  if (found != nullptr) *found = place.venue >= 0;
  if (place.venue < 0) return {};
  return profiles.at(place.profile).toObject().value(kVenues).toArray().at(place.venue).toObject();
}

StoredVenueRepository storeVenueRepository(const QJsonArray& profiles, const QString& profileId,
                                           const QString& venueId, const QJsonObject& repository,
                                           const QJsonObject& sharedRepositories) {
  StoredVenueRepository result{profiles, sharedRepositories, false};
  const VenuePlace place = locateVenue(profiles, profileId, venueId);
  if (place.venue < 0) return result;
  QJsonObject profile = profiles.at(place.profile).toObject();
  QJsonArray venues = profile.value(kVenues).toArray();
  QJsonObject venue = venues.at(place.venue).toObject();
  const QString shared = venue.value(kShared).toString();
  if (!shared.isEmpty()) {
    // Every venue naming this id sees the new repository, and the profiles stay as they were.
    result.sharedRepositories.insert(shared, repository);
  } else {
    venue.insert(kRepository, repository);
    // toObject and toArray gave copies, so the change is put back level by level: venue, venue
    // list, profile, profile list.
    venues.replace(place.venue, venue);
    profile.insert(kVenues, venues);
    result.profiles.replace(place.profile, profile);
  }
  result.stored = true;
  return result;
}

}  // namespace zarn::qtquick
