/*
 * Builds HTTP replies as bytes, reads library search rows from the core, matches saved favourites
 * to library songs, and tests or trims values of request records. The functions keep no state
 * between calls. A reply can go from jsonHttpResponse, which makes the record, to
 * buildHttpResponse, which turns it into the bytes to send. In the guest search the core calls
 * readCandidate for its rows, and a CandidateReader carries the list and the failure flag through
 * the core's untyped pointer.
 */
#include "remote/request_server_helpers.h"

#include <QJsonDocument>

#include <string>
#include <string_view>

#include "state/string_from_core_text.h"
#include "zarn/core.h"
#include "zarn/library.h"

namespace zarn::qtquick {
namespace {

constexpr int kFavoriteSearchLimit = 250;
constexpr int kIdentityFieldLimit = 160;
// Only sizes the first allocation; the list can grow past it.
constexpr int kCandidateReserve = 100;

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

QString foldedText(const QString& text) { return text.simplified().toCaseFolded(); }

// The guest search's rows as the core hands them over under its lock. Rows
// of one artist follow each other: they share one copy of the name.
struct CandidateReader {
  QList<RemoteQueueSearchCandidate>* rows;
  // The raw UTF-8 is kept beside the converted name, so a repeated artist is recognised by
  // comparing bytes, without another conversion.
  std::string artistBytes;
  QString artist;
  bool failed;
};

void readCandidate(void* user, int32_t songId, const char* title, uint64_t titleSize, const char* artist,
                   uint64_t artistSize) {
  auto* reader = static_cast<CandidateReader*>(user);
  // The callback has no result with which to stop the search, so after a failure it just ignores
  // further rows.
  if (reader->failed) return;
  try {
    const std::string_view artistText(artist, artistSize);
    // Only the last name is remembered: artists A, A, B convert twice, but A, B, A three times.
    if (reader->rows->isEmpty() || reader->artistBytes != artistText) {
      reader->artistBytes.assign(artistText);
      reader->artist = QString::fromUtf8(artist, static_cast<qsizetype>(artistSize));
    }
    // A conversion that throws after this leaves a half-filled row, which is why the caller
    // empties the whole list on failure.
    RemoteQueueSearchCandidate& candidate = reader->rows->emplace_back();
    candidate.songId = songId;
    candidate.title = QString::fromUtf8(title, static_cast<qsizetype>(titleSize));
    candidate.artist = reader->artist;
  } catch (...) {
    // Nothing may leave the call back into the core.
    reader->failed = true;
  }
}

}  // namespace

HttpResponseRecord jsonHttpResponse(int status, const QJsonObject& object) {
  return {status, QByteArrayLiteral("application/json; charset=utf-8"),
          QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

QByteArray buildHttpResponse(const HttpResponseRecord& response) {
  QByteArray bytes;
  // The extra 256 bytes are room for the status line and headers; a longer header only costs
  // another allocation.
  bytes.reserve(response.body.size() + 256);
  // A status that reasonPhrase doesn't list still gives a well-formed line, such as "HTTP/1.1 418
  // Status".
  bytes += "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
  bytes += "Content-Type: " + response.contentType + "\r\n";
  // The size of a QByteArray is in bytes, as Content-Length requires; a count of characters would
  // be too low for non-ASCII text.
  bytes += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
  // The double line break at the end closes the headers, so a new header must go before it.
  bytes += "Connection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
           "X-Frame-Options: DENY\r\n\r\n";
  bytes += response.body;
  return bytes;
}

QList<RemoteQueueSearchCandidate> searchRemoteQueueCandidates(zarn_core* core, const QString& query, int limit) {
  QList<RemoteQueueSearchCandidate> candidates;
  if (core == nullptr) return candidates;
  const QByteArray text = query.toUtf8();
  // A limit of 20 reserves 20, while 0, -1 or 500 reserve 100. The core still gets the limit
  // unchanged.
  candidates.reserve(limit > 0 && limit <= kCandidateReserve ? limit : kCandidateReserve);
  CandidateReader reader{&candidates, {}, {}, false};
  zarn_core_search_rows(core, text.constData(), limit, readCandidate, &reader);
  // Better no rows than some.
  if (reader.failed) candidates.clear();
  return candidates;
}

RemoteSingerFavoriteCandidate resolveFavoriteCandidate(zarn_core* core, const RemoteSingerFavoriteCandidate& candidate) {
  RemoteSingerFavoriteCandidate resolved = candidate;
  // A value copied from the input must not survive, since each early return below hands this copy
  // back as unmatched.
  resolved.available = false;
  if (core == nullptr) return resolved;
  // From here on the match is held as an index into the core's songs, not as a song id; a negative
  // one lets the next lookup run.
  int index = candidate.songId > 0 ? zarn_core_song_index(core, candidate.songId) : -1;
  if (index < 0 && !candidate.path.isEmpty()) {
    const QByteArray path = candidate.path.toUtf8();
    // The path lookup answers a song id, which still has to be turned into an index.
    index = zarn_core_song_index(core, zarn_core_find_song_by_path(core, path.constData()));
  }
  // A favourite that has a path but isn't found by it stays unmatched, rather than being swapped
  // for a song of the same title.
  if (index < 0 && candidate.source == QLatin1String("account") && candidate.path.isEmpty()) {
    const QByteArray title = candidate.title.toUtf8();
    const QString wantedTitle = foldedText(candidate.title);
    const QString wantedArtist = foldedText(candidate.artist);
    const int rows = zarn_core_search_filtered(core, title.constData(), kFavoriteSearchLimit, 1, 0, 0, 0);
    for (int row = 0; row < rows && index < 0; ++row) {
      // The search only narrows the rows; both texts must then be equal once spacing and case are
      // folded, so " Blue  MOON" equals "blue moon". The first row that yields an index wins.
      if (foldedText(stringFromCoreText(zarn_core_search_result_title(core, row))) == wantedTitle &&
          foldedText(stringFromCoreText(zarn_core_search_result_artist(core, row))) == wantedArtist) {
        index = zarn_core_song_index(core, zarn_core_search_result_song_id(core, row));
      }
    }
  }
  if (index < 0) return resolved;
  resolved.available = true;
  // The id is read back from the library because a match by path or by texts may belong to another
  // id than the favourite carried.
  resolved.songId = zarn_core_song_id(core, index);
  resolved.path = stringFromCoreText(zarn_core_song_path(core, index));
  resolved.title = stringFromCoreText(zarn_core_song_title(core, index));
  resolved.artist = stringFromCoreText(zarn_core_song_artist(core, index));
  return resolved;
}

void putIdentityField(QVariantMap& identity, const QString& key, const QString& value) {
  const QString simplified = value.simplified();
  if (simplified.isEmpty()) return;
  identity.insert(key, simplified.left(kIdentityFieldLimit));
}

bool isRequestInVenueScope(const QJsonObject& record, const QString& scope) {
  // A missing member reads as an empty string, so without this test an empty scope would match
  // records that have no venue.
  if (scope.isEmpty()) return false;
  return record.value(QStringLiteral("_verifiedVenue")).toString() == scope ||
         record.value(QStringLiteral("_guestVenue")).toString() == scope;
}

}  // namespace zarn::qtquick
