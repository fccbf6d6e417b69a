/*
 * Builds the self-test's request and reads its replies with stateless functions.
 */
#include "remote/remote_intake_smoke_steps.h"

namespace zarn::qtquick {

QString verifiedVenueScope(const QString& profileKey, const QString& venueKey) {
  const QString profile = profileKey.isEmpty() ? QStringLiteral("default") : profileKey;
  // An empty profile with the venue "hall" gives "default:hall".
  const QString venue = venueKey.isEmpty() ? QStringLiteral("default") : venueKey;
  return profile + QLatin1Char(':') + venue;
}

QJsonObject loopbackRequestBody(const QString& singer, int songId, const QString& venueScope,
                                quint64 libraryRevision) {
  return QJsonObject{{QStringLiteral("singer"), singer},
                     {QStringLiteral("_verifiedVenue"), venueScope},
                     {QStringLiteral("songId"), songId},
                     {QStringLiteral("libraryRevision"), static_cast<double>(libraryRevision)}};
}

bool isUndecidedPendingReply(const QJsonObject& reply) {
  return reply.value(QStringLiteral("status")) == QJsonValue(QStringLiteral("pending")) &&
         !reply.contains(QStringLiteral("decision"));
}

bool isQueuedDecisionReply(const QJsonObject& reply) {
  // A missing member reads as undefined and compares unequal; "status" plays no part.
  return reply.value(QStringLiteral("decision")) == QJsonValue(QStringLiteral("queued"));
}

}  // namespace zarn::qtquick
