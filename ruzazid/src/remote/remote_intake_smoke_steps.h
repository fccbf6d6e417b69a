// The pure steps of the built-in self-test of the guest request intake:
// the song request it submits, and how it reads a request's reply.
#pragma once

#include <QJsonObject>
#include <QString>

namespace zarn::qtquick {

// "default" for an empty profile or venue key, joined by a colon: the
// venue scope the request server compares verified requests against.
QString verifiedVenueScope(const QString& profileKey, const QString& venueKey);

// {"singer", "_verifiedVenue", "songId", "libraryRevision"}.
QJsonObject loopbackRequestBody(const QString& singer, int songId, const QString& venueScope,
                                quint64 libraryRevision);

// "status" is "pending" and there is no "decision" member at all.
bool isUndecidedPendingReply(const QJsonObject& reply);
// "decision" is the string "queued".
bool isQueuedDecisionReply(const QJsonObject& reply);

}  // namespace zarn::qtquick
