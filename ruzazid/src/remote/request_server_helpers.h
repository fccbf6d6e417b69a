// What the request server's handlers share: the HTTP replies they write,
// the library search offered to guests, the favourites resolved against the
// library, and the identity fields of the request log.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

struct zarn_core;

namespace zarn::qtquick {

struct HttpResponseRecord {
  int status = 200;
  QByteArray contentType;
  QByteArray body;
};

// "application/json; charset=utf-8" and the compact JSON.
HttpResponseRecord jsonHttpResponse(int status, const QJsonObject& object);

// The whole HTTP/1.1 response: status line, type, length, no keep-alive,
// no caching, no sniffing, no framing; a blank line and the body.
QByteArray buildHttpResponse(const HttpResponseRecord& response);

// A recomputed remote request list: the texts, the rows, the lookup table by
// request id (shared, read-only) and the status line it brings, if any.
struct RemoteRequestListProjection {
  QStringList texts;
  QVariantList rows;
  std::shared_ptr<const QHash<QString, QVariantMap>> lookup;
  QString message;
  bool hasMessage = false;
};

struct RemoteQueueSearchCandidate {
  int songId = 0;
  QString title;
  QString artist;
};

// The guest search: the rows of one library search, read with the search
// under the core's lock, so a library change on a pool thread cannot fall
// between them. Empty without a core.
QList<RemoteQueueSearchCandidate> searchRemoteQueueCandidates(zarn_core* core, const QString& query, int limit);

struct RemoteSingerFavoriteCandidate {
  int songId = 0;
  QString path;
  QString title;
  QString artist;
  QString source;  // "account" for the singer's online account
  bool available = false;
};

// The favourite completed from the library: by id, then by path, then
// (for an account favourite without a path) by title and artist. One that
// matches nothing keeps its texts with "available" false.
RemoteSingerFavoriteCandidate resolveFavoriteCandidate(zarn_core* core, const RemoteSingerFavoriteCandidate& candidate);

// White space simplified; a blank value keeps an earlier one; at most 160
// characters are stored.
void putIdentityField(QVariantMap& identity, const QString& key, const QString& value);

// Whether a request's record was made at the venue of `scope` (profile key,
// ":", venue key): its "_verifiedVenue", else its "_guestVenue", equals the
// scope. Never for an empty scope.
bool isRequestInVenueScope(const QJsonObject& record, const QString& scope);

}  // namespace zarn::qtquick
