/*
 * Runs one page of a library search in the core and copies its rows into the page state. The query
 * call leaves its page in the core, and the rows are then fetched from there by index, so no other
 * query may run on that core in between. The stored page is corrected against the fresh total,
 * which can cost a second query. The helpers for query length, page count, page size and range
 * text keep paging values within bounds.
 */
#include "library/library_page_query.h"

#include <QElapsedTimer>
#include <QVariantMap>

#include "library/library_result_rows.h"
#include "state/string_from_core_text.h"
#include "zarn/core.h"
#include "zarn/library.h"
#include "zarn/setting_limits.h"

namespace zarn::qtquick {

namespace {

double elapsedOf(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// The core answers 0 both for no match and for a refusal; the last error it
// leaves belongs to this call, so an error set means a refusal.
struct CoreAnswer {
  int total = 0;
  QString error;
  bool failed = false;
};

CoreAnswer askPage(zarn_core* core, const QByteArray& query, int offset, int pageSize,
                   const LibrarySearchRequest& request, const QByteArray& provider) {
  CoreAnswer answer;
  answer.total = zarn_core_query_library_page(core, query.constData(), offset, pageSize, request.fieldMode,
                                              request.wordAny ? 1 : 0, request.recentHide ? 1 : 0,
                                              request.venueFavorites ? 1 : 0, provider.constData());
  // A positive total skips the error lookup. A negative one is a failure even when the core left
  // no error text.
  if (answer.total <= 0) {
    answer.error = stringFromCoreText(zarn_core_last_error(core));
    answer.failed = answer.total < 0 || !answer.error.isEmpty();
  }
  return answer;
}

}  // namespace

// The six lists share one index per row, so they are emptied together. Query, page and total stay.
void LibraryPageState::clearRows() {
  rows.clear();
  songIds.clear();
  titles.clear();
  artists.clear();
  paths.clear();
  cdgPaths.clear();
}

QString cutLibraryQuery(const QString& text) {
  // Trimmed before the length test, so outer spaces do not use up the limit.
  QString trimmed = text.trimmed();
  if (trimmed.size() <= kLibraryQueryLength) return trimmed;
  qsizetype length = kLibraryQueryLength;
  // If the limit falls between the two halves of a surrogate pair, the cut moves back by one,
  // because a lone half is not valid text and would not survive the UTF-8 conversion.
  if (trimmed.at(length - 1).isHighSurrogate() && trimmed.at(length).isLowSurrogate()) --length;
  trimmed.truncate(length);
  return trimmed;
}

void LibraryPageState::setQuery(const QString& text, bool resetPage) {
  query = cutLibraryQuery(text);
  // Without a reset the old page may lie past the new result's end; queryLibraryPage clamps it
  // once the total is known.
  if (resetPage) page = 1;
}

int libraryPageCount(int total, int pageSize) {
  const qint64 size = pageSize < 2 ? 1 : pageSize;
  if (total <= 0) return 1;
  // Rounds up: 101 songs at 50 a page give (101 + 49) / 50 = 3 pages. The 64-bit sum cannot
  // overflow for totals near the int limit.
  return static_cast<int>(std::max<qint64>(1, (static_cast<qint64>(total) + size - 1) / size));
}

void LibraryPageState::clampPage(int requested) {
  const int count = libraryPageCount(total, pageSize);
  // Uses the total of the last query, so it must be set first. The count is at least 1, so an
  // empty result still lands on page 1.
  page = requested > count ? count : (requested < 1 ? 1 : requested);
}

int acceptedLibraryPageSize(int requested) {
  const int count = zarn_library_page_size_option_count();
  for (int n = 0; n < count; ++n) {
    if (zarn_library_page_size_option(static_cast<uint64_t>(n)) == requested) return requested;
  }
  // A size the core does not offer is replaced, not rounded to the nearest option.
  return kFallbackLibraryPageSize;
}

QStringList libraryPageSizeOptions() {
  QStringList options;
  const int count = zarn_library_page_size_option_count();
  for (int n = 0; n < count; ++n) options.append(QString::number(zarn_library_page_size_option(static_cast<uint64_t>(n))));
  return options;
}

QString libraryRangeText(int total, int page, int pageSize, int rowsHeld) {
  if (total < 1 || rowsHeld < 1) return QStringLiteral("0 of %1").arg(std::max(total, 0));
  // Page 3 at 50 a page with 20 rows held gives first = 2 * 50 + 1 = 101 and the text "101-120".
  // The end comes from the rows held, so a short last page reads correctly.
  const qint64 first = static_cast<qint64>(page < 2 ? 0 : page - 1) * (pageSize < 2 ? 1 : pageSize) + 1;
  return QStringLiteral("%1-%2 of %3").arg(first).arg(first + rowsHeld - 1).arg(total);
}

LibraryPageResult queryLibraryPage(LibraryPageState& state, zarn_core* core, const LibrarySearchRequest& request,
                                   const PreflightTextProvider& preflightText) {
  QElapsedTimer timer;
  timer.start();
  // Cleared before anything can fail, so no early return leaves rows of the previous query behind.
  state.clearRows();
  LibraryPageResult result;
  result.page = state.page;
  if (core == nullptr) {
    result.message = QStringLiteral("Library unavailable");
    result.error = result.message;
    return result;
  }
  const QByteArray query = state.query.toUtf8();
  const QByteArray provider = request.provider.toUtf8();
  const auto offsetOf = [&state] {
    // Multiplied in 64 bits and capped, because a high page number times the page size could
    // overflow the core's int offset.
    return static_cast<int>(std::min<qint64>(static_cast<qint64>(state.page - 1) * state.pageSize, INT32_MAX));
  };
  const auto fail = [&](const CoreAnswer& answer) {
    // A failed query also forgets the old total, while the page stays so that a retry asks for the
    // same one.
    state.total = 0;
    result.error = answer.error;
    result.message = QStringLiteral("Library query failed: %1").arg(answer.error);
    result.page = state.page;
    result.elapsedMilliseconds = elapsedOf(timer);
    return result;
  };
  CoreAnswer answer = askPage(core, query, offsetOf(), state.pageSize, request, provider);
  if (answer.failed) return fail(answer);
  state.total = answer.total;
  const int stored = state.page;
  // If page 9 was stored but only 120 songs match at 50 a page, the page becomes 3 and the query
  // is repeated at offset 100. The first answer was for an offset past the end, so its rows are of
  // no use.
  state.clampPage(stored);
  if (state.page != stored) {
    answer = askPage(core, query, offsetOf(), state.pageSize, request, provider);
    if (answer.failed) return fail(answer);
    state.total = answer.total;
  }

  // A 0 answer may leave an earlier query's rows in the core: read none.
  const int rowCount = state.total > 0 ? zarn_core_library_page_count(core) : 0;
  for (QStringList* list : {&state.titles, &state.artists, &state.paths, &state.cdgPaths}) list->reserve(rowCount);
  state.songIds.reserve(rowCount);
  state.rows.reserve(rowCount);
  // Row numbers run on across pages: page 3 at 50 a page starts at 101.
  const qint64 firstNumber = static_cast<qint64>(state.page - 1) * state.pageSize + 1;
  for (int n = 0; n < rowCount; ++n) {
    const int id = zarn_core_library_page_song_id(core, n);
    const QString title = stringFromCoreText(zarn_core_library_page_title(core, n));
    const QString artist = stringFromCoreText(zarn_core_library_page_artist(core, n));
    const QString path = stringFromCoreText(zarn_core_library_page_path(core, n));
    const QString format = stringFromCoreText(zarn_core_library_page_format(core, n));
    const QString cdgPath = stringFromCoreText(zarn_core_library_page_cdg_path(core, n));
    const QString providerCode = stringFromCoreText(zarn_core_library_page_provider(core, n));
    // Keys in ascending order, each inserted at the end: no key comparisons.
    QVariantMap row;
    const auto put = [&row](const QString& key, QVariant value) { row.insert(row.constEnd(), key, std::move(value)); };
    // Placeholders such as "Unknown" go only into the displayed row; the parallel lists below keep
    // the core's text, empty or not.
    put(QStringLiteral("artist"), artist.isEmpty() ? QStringLiteral("Unknown") : artist);
    put(QStringLiteral("filename"), resultFileName(path));
    put(QStringLiteral("format"), resultFormatLabel(format, path));
    put(QStringLiteral("id"), id);
    put(QStringLiteral("number"), static_cast<int>(firstNumber + n));
    put(QStringLiteral("path"), path);
    // The provider callback is optional, and calling an empty std::function would throw, so it is
    // tested first.
    put(QStringLiteral("preflight"), preflightText ? preflightText(id, cdgPath) : QString());
    put(QStringLiteral("provider"), providerCode);
    put(QStringLiteral("title"), title.isEmpty() ? QStringLiteral("Untitled") : title);
    state.songIds.append(id);
    state.titles.append(title);
    state.artists.append(artist);
    state.paths.append(path);
    state.cdgPaths.append(cdgPath);
    state.rows.append(row);
  }
  result.ok = true;
  // The message gives the total over all pages, whereas rowCount is just what this page holds.
  result.message = (state.query.isEmpty() ? QStringLiteral("%1 songs indexed") : QStringLiteral("%1 library matches"))
                       .arg(state.total);
  result.rowCount = rowCount;
  result.page = state.page;
  result.elapsedMilliseconds = elapsedOf(timer);
  return result;
}

}  // namespace zarn::qtquick
