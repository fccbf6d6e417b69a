// The library window's pages and the song search overlay over a library
// that the real zarn-indexer built, checked against sqlite3 over the same
// tracks.tsv; the filters, their labels and re-runs; the controller.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "library/library_page_query.h"
#include "library/library_result_rows.h"
#include "library/library_song_search.h"
#include "library/song_search_filters.h"
#include "library/zarn_library_controller.h"
#include "library_fixture.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/core.h"

using namespace zarn::qtquick;
using library_fixture::IndexedLibrary;

namespace {

// Makes 260 names: 255 numbered ones, even numbers in Pop and odd in Rock, plus five special ones.
// The total matters, because the paging cases need more than one page of 250 and exactly three
// pages of 100.
QStringList libraryNames() {
  QStringList names;
  // The number is padded to three digits, so i = 7 gives "Rock/Artist 007 - Title 007.mp3".
  for (int i = 0; i < 255; ++i)
    names.append(QStringLiteral("%1/Artist %2 - Title %2.mp3").arg(i % 2 ? "Rock" : "Pop").arg(i, 3, 10, QLatin1Char('0')));
  // Two titles but only one artist contain "Zebra", so title and artist filters give different
  // counts. The "%1" and "%2" in the Percent name are literal text, as no arg() is called on it,
  // and the last name has no " - " separator.
  names << QStringLiteral("Pop/Zebra Band - Zebra Crossing.mp3") << QStringLiteral("Pop/Quiet - Zebra Night.mp3")
        << QStringLiteral("Pop/%1 Percent - Odd %2 Title.mp3") << QStringLiteral("Pop/Band - Song [SC].mp3")
        << QStringLiteral("Pop/Loner.mp3");
  return names;
}

// Builds the expected overlay line from raw table columns, without calling the function under
// test. For example "Band", "Song", "SC" and "Pop/x.mp3" give "Band - Song  [SC]  [MP3]".
QString sqlDisplayLine(const QStringList& row) {
  // artist, title, provider, media_rel
  const QString suffix = QFileInfo(row.value(3)).suffix().toUpper();
  // An empty artist drops its separator as well, so the line then starts with the title.
  QString line = row.value(0).isEmpty() ? QString() : row.value(0) + QStringLiteral(" - ");
  line += row.value(1).isEmpty() ? QStringLiteral("Untitled") : row.value(1);
  if (!row.value(2).isEmpty()) line += QStringLiteral("  [") + row.value(2) + QLatin1Char(']');
  if (!suffix.isEmpty()) line += QStringLiteral("  [") + suffix + QLatin1Char(']');
  return line;
}

// Lets a test stand where a rebuild is running.
class IndexingStateProbe : public ZarnQtQuickOperatorState {
 public:
  // Sets only the flag and starts no indexer, so nothing can confirm a pause while a test looks at
  // the state.
  void setIndexing(bool indexing) { mediaIndexing_ = indexing; }
};

}  // namespace

// The index is built once and shared by the cases, which only read it. Each case that needs an
// operator state makes its own, so filters, page and queue never carry over from one case to
// another.
class TestLibraryPages : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;
  // Lives inside folder_, which is declared first and therefore deleted last.
  IndexedLibrary library_;
  // Track count as sqlite3 reports it, set in initTestCase. Expected totals are derived from this
  // rather than from a fixed number.
  int tracks_ = 0;

  // A fresh operator state over the indexed library.
  std::unique_ptr<ZarnQtQuickOperatorState> makeState() {
    // Returns null when the import brings in no track. Callers must check that themselves, since
    // QVERIFY returns from a void function and cannot be used here.
    auto state = std::make_unique<ZarnQtQuickOperatorState>();
    if (importIndexTracks(state->core(), library_.indexRoot, library_.mediaRoot) == 0) return nullptr;
    return state;
  }

 private slots:
  void initTestCase() {
    // Qt Test runs this before the other slots and skips them if it fails, so they can rely on
    // library_ and tracks_.
    library_ = library_fixture::buildIndexedLibrary(folder_.path(), libraryNames());
    // An empty generation is how the fixture reports that indexing failed.
    QVERIFY2(!library_.generation.isEmpty(), "indexing the fixture library failed");
    tracks_ = library_fixture::sqliteCount(library_, QStringLiteral("select count(*) from tracks"));
    // Each name must have become exactly one track. If one were skipped or two merged, the page
    // arithmetic in later cases would no longer hold.
    QCOMPARE(tracks_, libraryNames().size());
  }

  // The range text is computed from the rows actually delivered, not from the page size, so rows
  // is a column of its own.
  void pageCountAndRange_data() {
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<QString>("range");
    // An empty library still has one page, so page 1 is a valid page even with nothing to show.
    QTest::addRow("empty library") << 0 << 250 << 1 << 0 << 1 << "0 of 0";
    QTest::addRow("negative total") << -5 << 250 << 1 << 0 << 1 << "0 of 0";
    // A range is shown only when both the total and the row count are positive. This row and the
    // next leave out one of the two each.
    QTest::addRow("rows but no total") << 0 << 100 << 1 << 3 << 1 << "0 of 0";
    QTest::addRow("total but no rows") << 40 << 100 << 1 << 0 << 1 << "0 of 40";
    // 200 / 100 must give 2 pages, with no empty third page from rounding up.
    QTest::addRow("exact pages") << 200 << 100 << 2 << 100 << 2 << "101-200 of 200";
    // 150 / 100 rounds up to 2. Page 2 starts at (2 - 1) * 100 + 1 = 101 and ends at 101 + 50 - 1
    // = 150.
    QTest::addRow("short last page") << 150 << 100 << 2 << 50 << 2 << "101-150 of 150";
    QTest::addRow("page size below 2 counts one per page") << 3 << 1 << 3 << 1 << 3 << "3-3 of 3";
    // A size of 0 counts as 1, which avoids dividing by zero: three pages, and page 2 holds just
    // song 2.
    QTest::addRow("page size 0") << 3 << 0 << 2 << 1 << 3 << "2-2 of 3";
    // Rounding up with total + pageSize - 1 would overflow an int here. The start is 2147483 *
    // 1000 + 1 = 2147483001, and 647 rows end exactly at the largest int.
    QTest::addRow("largest total") << 2147483647 << 1000 << 2147484 << 647 << 2147484
                                   << "2147483001-2147483647 of 2147483647";
  }
  void pageCountAndRange() {
    QFETCH(int, total);
    QFETCH(int, pageSize);
    QFETCH(int, page);
    QFETCH(int, rows);
    QFETCH(int, pageCount);
    QFETCH(QString, range);
    QCOMPARE(libraryPageCount(total, pageSize), pageCount);
    QCOMPARE(libraryRangeText(total, page, pageSize, rows), range);
  }

  // The limit is 256 UTF-16 units, counted after trimming, and a surrogate pair is never split.
  void queryTextIsCut_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString a255(255, QLatin1Char('a'));
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // U+1D11E, two UTF-16 units
    QTest::addRow("trimmed") << QStringLiteral("  Zebra \t") << QStringLiteral("Zebra");
    QTest::addRow("exactly 256") << QString(256, QLatin1Char('b')) << QString(256, QLatin1Char('b'));
    // If the cut came first, the three spaces would use up part of the limit and only 253 letters
    // would be left.
    QTest::addRow("cut after trimming") << QStringLiteral("   ") + QString(300, QLatin1Char('c'))
                                        << QString(256, QLatin1Char('c'));
    // The pair takes units 256 and 257, so a plain cut at 256 would keep half of it. The result is
    // therefore 255 units long.
    QTest::addRow("pair across the cut is left out whole") << a255 + clef + QStringLiteral("tail") << a255;
    // 254 letters plus the two units of the pair make exactly 256, so only the "z" goes.
    QTest::addRow("pair ending at the cut is kept") << QString(254, QLatin1Char('a')) + clef + QStringLiteral("z")
                                                     << QString(254, QLatin1Char('a')) + clef;
  }
  void queryTextIsCut() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString cut = cutLibraryQuery(text);
    QCOMPARE(cut, expected);
    QVERIFY(QString::fromUtf8(cut.toUtf8()) == cut);  // no lone surrogate turned into U+FFFD
  }

  // Compares the last page field by field with the same window of the table, so both the order and
  // the offset of the query are covered.
  void pagesMatchTheTrackTable() {
    auto state = makeState();
    QVERIFY(state);
    state->showLibraryDialog();
    // The total counts the whole library, while the rows below hold only the first page of 250.
    QCOMPARE(state->libraryTotal(), tracks_);
    QCOMPARE(state->status(), QStringLiteral("%1 songs indexed").arg(tracks_));
    QCOMPARE(state->libraryPageSize(), 250);
    QCOMPARE(state->libraryRows().size(), 250);
    QCOMPARE(state->libraryPageCount(), 2);

    // With 260 tracks this gives three pages, the last one with 60 rows.
    state->setLibraryPageSize(100);
    state->goToLibraryPage(9);  // beyond the last page: the last one, asked for a second time
    const int lastRows = tracks_ - 200;
    QCOMPARE(state->libraryPage(), 3);
    QCOMPARE(state->libraryRows().size(), lastRows);
    QCOMPARE(state->libraryRangeText(), QStringLiteral("201-%1 of %1").arg(tracks_));

    // The cast makes sqlite compare ordinals as numbers; compared as text, 10 would come before 2.
    // Offset 200 with limit 100 is page 3 at this page size.
    const QList<QStringList> expected = library_fixture::sqliteRows(
        library_, QStringLiteral("select artist, title, provider, media_rel from tracks "
                                 "order by cast(ordinal as integer) limit 100 offset 200"));
    QCOMPARE(expected.size(), lastRows);
    for (int i = 0; i < lastRows; ++i) {
      const QVariantMap row = state->libraryRows().at(i).toMap();
      const QStringList& track = expected.at(i);
      // Numbers run through the whole result and start at 1, so the first row of page 3 is 201.
      QCOMPARE(row.value("number").toInt(), 201 + i);
      // The page names a missing artist "Unknown", while the overlay's display line leaves it out.
      QCOMPARE(row.value("artist").toString(), track.value(0).isEmpty() ? QStringLiteral("Unknown") : track.value(0));
      QCOMPARE(row.value("title").toString(), track.value(1).isEmpty() ? QStringLiteral("Untitled") : track.value(1));
      QCOMPARE(row.value("provider").toString(), track.value(2));
      // The table holds paths relative to the media root, and the row carries the joined path.
      QCOMPARE(row.value("path").toString(), QDir(library_.mediaRoot).filePath(track.value(3)));
      QCOMPARE(row.value("filename").toString(), QFileInfo(track.value(3)).fileName());
      QCOMPARE(row.value("format").toString(), QStringLiteral("MP3"));
      QCOMPARE(row.value("preflight").toString(), QStringLiteral("Not checked"));
      // The eight keys checked above plus "id". Adding or dropping a key in the rows must be
      // matched here.
      QCOMPARE(row.keys().size(), 9);
    }
  }

  // The first argument of setSongSearchFilter picks the filter family and the second its value. In
  // family 0, value 1 means titles and value 2 artists.
  void queryAndFieldFilterMatchTheTrackTable() {
    auto state = makeState();
    QVERIFY(state);
    state->showLibraryDialog();
    state->setSongSearchFilter(0, 1, QString());  // titles only
    state->searchLibraryPage(QStringLiteral("zebra"), true);
    // LIKE ignores case for ASCII letters in sqlite, so this also counts "Zebra".
    const int titles = library_fixture::sqliteCount(library_, "select count(*) from tracks where title like '%zebra%'");
    QCOMPARE(state->libraryTotal(), titles);
    QCOMPARE(state->status(), QStringLiteral("%1 library matches").arg(titles));
    state->setSongSearchFilter(0, 2, QStringLiteral("zebra"));  // artists only, back to page 1
    const int artists =
        library_fixture::sqliteCount(library_, "select count(*) from tracks where artist like '%zebra%'");
    QCOMPARE(state->libraryTotal(), artists);
    // Guards the fixture: with equal counts, a filter that was ignored could still pass the checks
    // above.
    QVERIFY(titles != artists);
  }

  // A filter can shrink the result below the current page, so a change has to start again at page
  // 1.
  void filterChangeWhileOnALaterPageReturnsToPageOne() {
    auto state = makeState();
    QVERIFY(state);
    state->setLibraryPageSize(100);
    state->showLibraryDialog();
    state->goToLibraryPage(3);
    QCOMPARE(state->libraryPage(), 3);
    // Fills the overlay before the filter changes, so there are rows to compare afterwards. With
    // the window open, the change re-runs the page and leaves the overlay alone.
    state->searchLibrary(QStringLiteral("zebra"));
    const QStringList overlay = state->searchResults();
    state->setSongSearchFilter(1, 1, QStringLiteral("Artist"));
    QCOMPARE(state->libraryPage(), 1);
    QCOMPARE(state->searchResults(), overlay);  // the overlay keeps its rows
  }

  void pageSizeChanges() {
    auto state = makeState();
    QVERIFY(state);
    state->showLibraryDialog();
    state->setLibraryPageSize(100);
    state->goToLibraryPage(3);
    // Created after the setup calls, so the counts below cover only the size changes that follow.
    QSignalSpy changed(state.get(), &ZarnQtQuickOperatorState::changed);
    // A size that is not offered falls back to 250 instead of keeping the current 100. Page 3 no
    // longer exists at that size, and the view returns to page 1 with a single signal.
    state->setLibraryPageSize(300);  // not an option
    QCOMPARE(state->libraryPageSize(), 250);
    QCOMPARE(state->libraryPage(), 1);
    QCOMPARE(changed.count(), 1);
    // The size is already 250, so nothing is queried and no signal is sent.
    state->setLibraryPageSize(250);
    QCOMPARE(changed.count(), 1);
    // 1000 is more than the library holds, so all tracks fit on one page.
    state->setLibraryPageSize(1000);
    QCOMPARE(state->libraryRows().size(), tracks_);
    QCOMPARE(state->libraryPageSizeOptions(), QStringList({"100", "250", "500", "1000"}));
  }

  // The core answers 0 for a refusal too, and may keep the rows and the last
  // error of earlier calls.
  void refusedQueriesShowNoEarlierRows() {
    auto state = makeState();
    QVERIFY(state);
    zarn_core* core = state->core();
    // The query functions are called directly with one page state that is reused throughout, so
    // rows left over from an earlier call would show up.
    LibraryPageState page;
    page.pageSize = 100;
    // Fills the page first; without these 100 rows the emptiness checks below would prove nothing.
    QVERIFY(queryLibraryPage(page, core, {}, {}).ok);
    QCOMPARE(page.rows.size(), 100);

    LibrarySearchRequest badProvider;
    badProvider.provider = QStringLiteral("!!");  // refused by the core without an error
    LibraryPageResult result = queryLibraryPage(page, core, badProvider, {});
    QVERIFY(page.rows.isEmpty());
    QCOMPARE(page.total, 0);

    // Written straight into the page state, where it is not cut to 256 units, so the full length
    // reaches the core.
    page.query = QString(40000, QLatin1Char('q'));  // over the core's text limit: refused with an error
    result = queryLibraryPage(page, core, {}, {});
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(result.message, QStringLiteral("Library query failed: %1").arg(result.error));
    QVERIFY(page.rows.isEmpty());

    page.query = QStringLiteral("nothingmatchesthis");  // the error of the refusal above is stale now
    result = queryLibraryPage(page, core, {}, {});
    // An answer of 0 together with an old error text must still count as a successful, empty
    // result.
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(result.message, QStringLiteral("0 library matches"));

    // The same sequence for the overlay search: fill it, then two refusals, then a valid query
    // without matches.
    LibrarySearchState search;
    QVERIFY(runLibrarySearch(search, core, QString(), 250, {}).ok);
    QCOMPARE(search.lines.size(), 250);
    LibrarySearchResult found = runLibrarySearch(search, core, QStringLiteral("zebra"), 250, badProvider);
    QVERIFY(search.lines.isEmpty());
    found = runLibrarySearch(search, core, QString(40000, QLatin1Char('q')), 250, {});
    QVERIFY(!found.ok);
    // The overlay's message is fixed text, unlike the page's, which includes the core's error.
    QCOMPARE(found.message, QStringLiteral("Search failed"));
    QVERIFY(search.rows.isEmpty());
    found = runLibrarySearch(search, core, QStringLiteral("nothingmatchesthis"), 250, {});
    QVERIFY(found.ok);
    QCOMPARE(found.message, QStringLiteral("0 search results"));
  }

  void overlaySearchLinesMatchTheTrackTable() {
    auto state = makeState();
    QVERIFY(state);
    // White space alone is trimmed to an empty query, which lists the library from its start,
    // capped at 250 rows.
    state->searchLibrary(QStringLiteral("  \t "));
    QCOMPARE(state->status(), QStringLiteral("%1 songs indexed").arg(tracks_));  // the library, not the rows
    QCOMPARE(state->searchResults().size(), 250);
    // No limit is needed in the statement, because the loop reads just the first 250 rows.
    const QList<QStringList> expected = library_fixture::sqliteRows(
        library_,
        QStringLiteral("select artist, title, provider, media_rel from tracks order by cast(ordinal as integer)"));
    for (int i = 0; i < 250; ++i) QCOMPARE(state->searchResults().at(i), sqlDisplayLine(expected.at(i)));

    state->searchLibrary(QStringLiteral("percent"));
    QCOMPARE(state->searchResults().size(), 1);
    QVERIFY2(state->searchResults().first().contains(QStringLiteral("%1 Percent")), "a title is never formatted");
    // Overlay rows carry four fields, fewer than page rows. QVariantMap returns its keys sorted,
    // so the expected list is alphabetical.
    const QVariantMap row = state->library()->property("searchRows").toList().first().toMap();
    QCOMPARE(row.keys(), QStringList({"artist", "id", "provider", "title"}));
    QCOMPARE(state->status(), QStringLiteral("1 search results"));
  }

  // The fields follow the parameter order of songSearchDisplayLine, which differs from the column
  // order used by sqlDisplayLine.
  void displayLines_data() {
    QTest::addColumn<QStringList>("fields");  // artist, title, format, path, provider
    QTest::addColumn<QString>("line");
    QTest::addRow("every part") << QStringList{"Band", "Song", "mp3", "/m/a.mp3", "SC"} << "Band - Song  [SC]  [MP3]";
    QTest::addRow("nothing but the suffix") << QStringList{"", "", "", "/m/x.zip", ""} << "Untitled  [ZIP]";
    // The format is trimmed and upper-cased before use, and the .zip suffix only matters when no
    // format is given.
    QTest::addRow("format wins over the suffix") << QStringList{"", "T", " cdg ", "/m/x.zip", ""} << "T  [CDG]";
    // The dot is in the folder name, so it must not be taken for the start of a suffix.
    QTest::addRow("no suffix at all") << QStringList{"A", "T", "", "/m.d/noext", ""} << "A - T";
    // Building the line with chained arg() calls would replace the "%2" that comes from the title
    // or the "%1" from the artist.
    QTest::addRow("placeholders stay") << QStringList{"%1", "%2", "", "/m/a.mp3", ""} << "%1 - %2  [MP3]";
  }
  void displayLines() {
    QFETCH(QStringList, fields);
    QFETCH(QString, line);
    QCOMPARE(songSearchDisplayLine(fields[0], fields[1], fields[2], fields[3], fields[4]), line);
  }

  void filterLabelsAndReruns() {
    auto state = makeState();
    QVERIFY(state);
    QSignalSpy changed(state.get(), &ZarnQtQuickOperatorState::changed);
    // The field filter has three values, so three steps lead from All through Title and Artist
    // back to All, with one signal per step.
    for (int i = 0; i < 3; ++i) state->cycleSongSearchFieldFilter(QStringLiteral("zebra"));
    QCOMPARE(state->songSearchFieldFilter(), QStringLiteral("All"));
    QCOMPARE(changed.count(), 3);

    // Refused families and values do nothing at all.
    changed.clear();
    // Each call breaks one bound: values past the end of families 0 and 1, a family that does not
    // exist, and a negative value.
    state->setSongSearchFilter(0, 3, QString());
    state->setSongSearchFilter(1, 2, QString());
    state->setSongSearchFilter(4, 0, QString());
    state->setSongSearchFilter(2, -1, QString());
    QCOMPARE(changed.count(), 0);
    state->setSongSearchFilter(3, 1, QString());
    QCOMPARE(state->songSearchVenueFilter(), QStringLiteral("Venue Favorites"));
    state->setSongSearchFilter(3, 1, QString());  // the same value still searches
    QCOMPARE(changed.count(), 2);
    // Both filters start at their first value, so one step shows the label of the second.
    state->cycleSongSearchWordFilter(QString());
    state->cycleSongSearchRecentFilter(QString());
    QCOMPARE(state->songSearchWordFilter(), QStringLiteral("Any Word"));
    QCOMPARE(state->songSearchRecentFilter(), QStringLiteral("Recently Hide"));
  }

  void providerFilter() {
    auto state = makeState();
    QVERIFY(state);
    QObject* library = state->library();
    QSignalSpy changed(state.get(), &ZarnQtQuickOperatorState::changed);
    // The controller is held as a plain QObject, so it is called by name, and both arguments must
    // be given with their exact types. The lower-case code is stored as "SC".
    QMetaObject::invokeMethod(library, "setProviderFilter", Q_ARG(QString, QStringLiteral("sc")),
                              Q_ARG(QString, QString()));
    QCOMPARE(library->property("providerFilter").toString(), QStringLiteral("SC"));
    const int withCode = library_fixture::sqliteCount(library_, "select count(*) from tracks where provider = 'SC'");
    QCOMPARE(state->searchResults().size(), withCode);
    QMetaObject::invokeMethod(library, "setProviderFilter", Q_ARG(QString, QStringLiteral(" SC ")),
                              Q_ARG(QString, QString()));
    QCOMPARE(changed.count(), 1);  // the same code again: no search
    // A code that cannot be used leaves the current filter in place. The signal count below
    // confirms that it starts no search either.
    QMetaObject::invokeMethod(library, "setProviderFilter", Q_ARG(QString, QStringLiteral("!!!!")),
                              Q_ARG(QString, QString()));
    QCOMPARE(library->property("providerFilter").toString(), QStringLiteral("SC"));
    // "?" stands for tracks without a provider code, which the table stores as an empty string.
    QMetaObject::invokeMethod(library, "setProviderFilter", Q_ARG(QString, QStringLiteral("?")),
                              Q_ARG(QString, QString()));
    QCOMPARE(library->property("providerFilter").toString(), QStringLiteral("?"));
    const int withoutCode = library_fixture::sqliteCount(library_, "select count(*) from tracks where provider = ''");
    // The overlay holds at most 250 rows, so the table's count is capped the same way.
    QCOMPARE(state->searchResults().size(), std::min(withoutCode, 250));
    // Of the four calls only "sc" and "?" changed the filter.
    QCOMPARE(changed.count(), 2);

    const QVariantList options = library->property("providerOptions").toList();
    // "All providers", "?" and then 37 codes at indexes 2 to 38.
    QCOMPARE(options.size(), 39);
    QCOMPARE(options.at(0).toMap().value("label").toString(), QStringLiteral("All providers"));
    QCOMPARE(options.at(1).toMap().value("code").toString(), QStringLiteral("?"));
    QCOMPARE(options.at(2).toMap().value("label").toString(), QStringLiteral("[SC] Sound Choice"));
    QCOMPARE(options.at(38).toMap().value("code").toString(), QStringLiteral("BKD"));
  }

  void rowAccessorsAndSelections() {
    // The title is the first argument but comes second in the text.
    QCOMPARE(resultCopyText("B", "A"), QStringLiteral("A - B"));
    QCOMPARE(resultCopyText("B", ""), QStringLiteral("B"));
    QCOMPARE(resultCopyText("", ""), QStringLiteral("Untitled"));
    const QList<int> ids{11, 12, 13, 14};
    // The result follows row order, not click order, and a repeated row counts once: rows 1 and 3
    // give 12 and 14.
    QCOMPARE(selectedRowSongIds({3, 1, 3}, ids), QList<int>({12, 14}));
    // Text that holds a number is accepted, so "2" gives 13. Row 4 is one past the end, and "x"
    // must be dropped rather than read as row 0, which would add 11.
    QCOMPARE(selectedRowSongIds({QStringLiteral("2"), -1, 4, QStringLiteral("x")}, ids), QList<int>({13}));
    QCOMPARE(selectedRowSongIds({}, ids), QList<int>());
  }

  // Every name the library window reads on the controller.
  void controllerForwardsTheOperatorState() {
    auto state = makeState();
    QVERIFY(state);
    QObject* library = state->library();
    QCOMPARE(library->property("indexProgressPercent").toInt(), -1);
    QCOMPARE(library->property("searchDebounceMilliseconds").toInt(), 50);
    // The string form of the signal is needed because only a QObject pointer is at hand.
    QSignalSpy changed(library, SIGNAL(changed()));
    QMetaObject::invokeMethod(library, "showDialog");
    QVERIFY(changed.count() >= 1);
    QVERIFY(library->property("dialogVisible").toBool());
    QCOMPARE(library->property("total").toInt(), tracks_);
    QCOMPARE(library->property("rows").toList(), state->libraryRows());
    // setProperty returns true because the property is declared and writable. That the size was
    // not accepted as given shows only when it is read back.
    QVERIFY(library->setProperty("pageSize", 300));
    QCOMPARE(library->property("pageSize").toInt(), 250);
    // Page 2 of 260 tracks at 250 per page holds songs 251 to 260.
    QMetaObject::invokeMethod(library, "goToPage", Q_ARG(int, 2));
    QCOMPARE(library->property("page").toInt(), 2);
    QCOMPARE(library->property("pageCount").toInt(), 2);
    QCOMPARE(library->property("rangeText").toString(), QStringLiteral("251-%1 of %1").arg(tracks_));
    QMetaObject::invokeMethod(library, "cycleFieldFilter", Q_ARG(QString, QString()));
    QCOMPARE(library->property("fieldFilter").toString(), QStringLiteral("Title"));
    QMetaObject::invokeMethod(library, "search", Q_ARG(QString, QStringLiteral("zebra")));
    QCOMPARE(library->property("searchResults").toStringList(), state->searchResults());
    QVERIFY(library->setProperty("commandLabelMode", QStringLiteral("icon")));
    QCOMPARE(state->libraryCommandLabelMode(), QStringLiteral("icon"));
    QMetaObject::invokeMethod(library, "hideDialog");
    QVERIFY(!library->property("dialogVisible").toBool());
    QCOMPARE(state->status(), QStringLiteral("Library hidden"));
    // Every controller invokable the documents call exists with its arguments.
    const QMetaObject* meta = library->metaObject();
    // indexOfMethod compares normalized signatures, so these strings must have no spaces and must
    // follow any change of an argument type. It returns -1 when nothing matches.
    for (const char* signature :
         {"queueResult(int,int)", "queueResults(QVariantList,int)", "queueSearchResults(QVariantList,int)",
          "playResultNow(int,int)", "copyResultText(int)", "copyResultPath(int)", "revealResult(int)",
          "addMediaFolderSource(QString)", "removeMediaFolderSource(int)", "setMediaFolderSourceActive(int,bool)",
          "rebuildActiveMediaFolders(bool)", "exportText(QString)", "exportCsv(QString)",
          "exportPdf(QString,bool,bool)", "runPreflight()", "showPreflightIssues()", "hidePreflightIssues()",
          "revealPreflightIssue(int)", "setSearchFilter(int,int,QString)", "searchPage(QString,bool)",
          "setPageSize(int)", "cycleWordFilter(QString)", "cycleRecentFilter(QString)", "cycleVenueFilter(QString)"})
      QVERIFY2(meta->indexOfMethod(signature) >= 0, signature);
  }

  // Requesting a pause and being paused are separate properties, because the indexer runs on until
  // it reacts. The second toggle withdraws the request.
  void toggleIndexPauseRequestsPauseThenResume() {
    IndexingStateProbe state;
    QObject* library = state.library();
    state.setIndexing(true);
    QCOMPARE(library->property("indexPauseRequested").toBool(), false);
    QMetaObject::invokeMethod(library, "toggleIndexPause");
    QCOMPARE(library->property("indexPauseRequested").toBool(), true);
    QCOMPARE(library->property("indexPaused").toBool(), false);  // until the indexer confirms
    QMetaObject::invokeMethod(library, "toggleIndexPause");
    QCOMPARE(library->property("indexPauseRequested").toBool(), false);
  }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included at the end.
QTEST_MAIN(TestLibraryPages)
#include "tst_library_pages.moc"
