/*
 * Runs one core search and copies its rows into lists the overlay can read later. runLibrarySearch
 * empties the state, queries, tells a refusal from an empty answer, then reads the core's current
 * results by index. Those reads refer to the last search on that core, so no other search may run
 * on it in between. Each row's display line is built from the same texts that go into the lists.
 */
#include "library/library_song_search.h"

#include <QElapsedTimer>
#include <QVariantMap>

#include "library/library_result_rows.h"
#include "state/string_from_core_text.h"
#include "zarn/common_cache.h"
#include "zarn/core.h"
#include "zarn/library.h"

namespace zarn::qtquick {

void LibrarySearchState::clear() {
  lines.clear();
  rows.clear();
  songIds.clear();
  titles.clear();
  artists.clear();
  paths.clear();
  cdgPaths.clear();
}

QString songSearchDisplayLine(const QString& artist, const QString& title, const QString& format,
                              const QString& path, const QString& provider) {
  // Concatenated, never formatted: a title holding "%1" stays as it is.
  QString line;
  if (!artist.isEmpty()) line += artist + QStringLiteral(" - ");
  line += title.isEmpty() ? QStringLiteral("Untitled") : title;
  if (!provider.isEmpty()) line += QStringLiteral("  [") + provider + QLatin1Char(']');
  // The label falls back to the path's suffix: an empty format with "/m/x.mp4" gives "Artist -
  // Title  [MP4]".
  const QString label = resultFormatLabel(format, path);
  if (!label.isEmpty()) line += QStringLiteral("  [") + label + QLatin1Char(']');
  return line;
}

LibrarySearchResult runLibrarySearch(LibrarySearchState& state, zarn_core* core, const QString& query, int limit,
                                     const LibrarySearchRequest& request) {
  QElapsedTimer timer;
  timer.start();
  // Cleared before any early return, so a failed search leaves no rows of the previous one behind.
  state.clear();
  LibrarySearchResult result;
  // Failure is the preset answer; ok and the message change only once the rows have been copied.
  result.message = QStringLiteral("Search failed");
  if (core == nullptr) return result;
  const QString trimmed = query.trimmed();
  // The UTF-8 bytes are held in named arrays because the pointers passed to the core must stay
  // valid for the whole call.
  const QByteArray text = trimmed.toUtf8();
  const QByteArray provider = request.provider.toUtf8();
  const int count = zarn_core_search_with_provider(core, text.constData(), limit, request.fieldMode,
                                                   request.wordAny ? 1 : 0, request.recentHide ? 1 : 0,
                                                   request.venueFavorites ? 1 : 0, provider.constData());
  // 0 is also the refusal: the error the call left tells them apart.
  const char* error = count == 0 ? zarn_core_last_error(core) : nullptr;
  // A negative count fails by itself. A count of 0 fails only with a non-empty error text; without
  // one it is a successful search that found nothing.
  const bool failed = count < 0 || (error != nullptr && error[0] != '\0');
  if (failed) {
    result.elapsedMilliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    return result;
  }
  // After a 0 answer the core may still hold an earlier search's rows.
  const int rowCount = count > 0 ? zarn_core_search_result_count(core) : 0;
  for (int n = 0; n < rowCount; ++n) {
    const int id = zarn_core_search_result_song_id(core, n);
    const QString title = stringFromCoreText(zarn_core_search_result_title(core, n));
    const QString artist = stringFromCoreText(zarn_core_search_result_artist(core, n));
    const QString path = stringFromCoreText(zarn_core_search_result_path(core, n));
    const QString cdgPath = stringFromCoreText(zarn_core_search_result_cdg_path(core, n));
    const QString format = stringFromCoreText(zarn_core_search_result_format(core, n));
    const QString providerCode = stringFromCoreText(zarn_core_search_result_provider(core, n));
    // Every list gains exactly one element per turn, which keeps index n the same song in all of
    // them.
    state.songIds.append(id);
    state.rows.append(QVariantMap{{QStringLiteral("id"), id},
                                  {QStringLiteral("title"), title},
                                  {QStringLiteral("artist"), artist},
                                  {QStringLiteral("provider"), providerCode}});
    state.titles.append(title);
    state.artists.append(artist);
    state.paths.append(path);
    state.cdgPaths.append(cdgPath);
    state.lines.append(songSearchDisplayLine(artist, title, format, path, providerCode));
  }
  result.ok = true;
  result.resultCount = rowCount;
  // An empty query reports the size of the whole library, not the number of rows returned, which
  // the limit may have cut.
  result.message = trimmed.isEmpty() ? QStringLiteral("%1 songs indexed").arg(zarn_core_song_count(core))
                                     : QStringLiteral("%1 search results").arg(rowCount);
  result.cacheHit = zarn_core_last_search_used_common_cache(core) == 1;
  result.elapsedMilliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  return result;
}

}  // namespace zarn::qtquick
