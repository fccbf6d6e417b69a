// The song list PDF, the history and statistics reports and the DJ profile
// file, written through the operator state's exports and read back by the
// outside tools: pdfinfo, pdftotext and qpdf for the PDFs, Python's csv
// module for the CSVs. Also the destinations an export must refuse: songs,
// links into the media folders, anything that is not a regular file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "exports/export_save_file.h"
#include "exports/history_reports.h"
#include "exports/paged_report_pdf.h"
#include "exports/statistics_reports.h"
#include "library/library_pdf_export.h"
#include "outside_tools.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "statistics/statistics_summary.h"
#include "zarn/core.h"
#include "zarn/history.h"

using namespace zarn::qtquick;
using zarn::testing::readBytes;
using zarn::testing::runTool;
using zarn::testing::writeBytes;

namespace {

// Sets the state's members directly, so a case can choose media folders, profiles and status
// without going through the operator actions.
class ExportProbe : public ZarnQtQuickOperatorState {
 public:
  using ZarnQtQuickOperatorState::ZarnQtQuickOperatorState;
  void setMediaFolders(const QStringList& folders) { mediaFolders_ = folders; }
  void setProfiles(const QJsonArray& profiles, const QJsonObject& shared) {
    djProfiles_ = profiles;
    sharedVenueRepositories_ = shared;
  }
  // Plants a known text, so that a call which should do nothing can be told from one that reports
  // something.
  void setStatus(const QString& text) { status_ = text; }
  void selectProfile(const QString& id) { selectedDJProfileId_ = id; }
};

// Splits each line at its first colon only, so values that contain colons, such as times, stay
// whole. A line like "Pages:  3" becomes the key Pages with the value 3. When the tool fails the
// map is empty, and lookups give empty texts.
QMap<QString, QString> pdfInfo(const QString& path) {
  QByteArray output;
  QMap<QString, QString> info;
  if (!runTool("pdfinfo", {path}, &output)) return info;
  for (const QString& line : QString::fromUtf8(output).split('\n')) {
    const int colon = line.indexOf(':');
    if (colon > 0) info.insert(line.left(colon), line.mid(colon + 1).trimmed());
  }
  return info;
}

// The layout option keeps columns that stand side by side on the same text line, which the
// two-column checks rely on. pdftotext ends each page with a form feed, so three pages split into
// four pieces and the blank last one is dropped.
QStringList pdfPages(const QString& path) {
  QByteArray output;
  if (!runTool("pdftotext", {"-layout", path, "-"}, &output)) return {};
  QStringList pages = QString::fromUtf8(output).split('\f');
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

bool qpdfCheck(const QString& path) { return runTool("qpdf", {"--check", path}); }

// The page layout the writer gives, for the expected page counts.
PagedReportGeometry geometryFor(bool twoColumns, bool landscape, int rowHeight, qint64 rows) {
  // Asks the writer's own layout functions, so the expected counts follow a change of margins or
  // paper. The row height has to match the export being checked: the cases use 12 for the song
  // list and 13 for the history.
  return pagedReportGeometry(pagedReportPaintRect(landscape), twoColumns, rowHeight, rows);
}

// The line of a page that holds a text, or empty.
QString lineWith(const QString& page, const QString& text) {
  for (const QString& line : page.split('\n'))
    if (line.contains(text)) return line;
  return {};
}

// "Artist 007 - Title 007" for song n.
QString songText(int n) { return QStringLiteral("Artist %1 - Title %1").arg(n, 3, 10, QLatin1Char('0')); }

// Runs the event loop in 20 ms steps until the status is no longer the given text, for at most a
// minute. True means only that the status changed, to success or failure alike, so callers compare
// the final text themselves. The given text must be the exact start message, or the wait ends at
// once.
bool waitForStatus(ZarnQtQuickOperatorState& state, const QString& started) {
  QElapsedTimer timer;
  timer.start();
  while (state.status() == started && timer.elapsed() < 60000) QTest::qWait(20);
  return state.status() != started;
}

// Puts a finished performance into the history with a time of the test's choosing. The core takes
// path, title, artist and singer in that order, while this helper takes singer, artist and title
// first, so take care when changing either list.
bool perform(zarn_core* core, const QString& singer, const QString& artist, const QString& title, double playedAt,
             const QString& path) {
  return zarn_core_restore_history_file(core, path.toUtf8().constData(), title.toUtf8().constData(),
                                        artist.toUtf8().constData(), 0, singer.toUtf8().constData(),
                                        playedAt) != 0;
}

}  // namespace

// The temporary folder, the media folder and the real song are shared by the whole run. Cases
// therefore write to export folders of their own, and the song's bytes must be the same after each
// of them.
class ExportsTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;
  QString media_;
  QString songPath_;

  // The state holds one song more than asked for, the real one, so three songs give four rows. The
  // numbered songs exist only in the core's index, with no files behind them. A null result means
  // the core refused a song; QVERIFY cannot be used here because it returns without a value.
  std::unique_ptr<ExportProbe> stateWithSongs(int count) {
    auto state = std::make_unique<ExportProbe>();
    state->setMediaFolders({media_});
    // Added out of order: the export sorts.
    for (int i = count - 1; i >= 0; --i) {
      const QByteArray path = QDir(media_).filePath(QStringLiteral("%1.mp3").arg(songText(i))).toUtf8();
      const QByteArray artist = QStringLiteral("Artist %1").arg(i, 3, 10, QLatin1Char('0')).toUtf8();
      const QByteArray title = QStringLiteral("Title %1").arg(i, 3, 10, QLatin1Char('0')).toUtf8();
      if (zarn_core_add_song(state->core(), path.constData(), title.constData(), artist.constData(), "mp3") <= 0)
        return nullptr;
    }
    if (zarn_core_add_song(state->core(), songPath_.toUtf8().constData(), "Real Song", "Real Band", "mp3") <= 0)
      return nullptr;
    return state;
  }

  // Also takes nested names such as "refused/loop". A folder that is already there is no error for
  // mkpath, so a case may ask for the same one twice.
  QString exportsFolder(const QString& name) {
    const QString path = folder_.filePath("exports/" + name);
    QDir().mkpath(path);
    return path;
  }

 private slots:
  void initTestCase() {
    QVERIFY(folder_.isValid());
    // Each state is a night of its own: none restores the one before.
    QSettings().setValue(QStringLiteral("recovery/automaticallyLoadLastSession"), false);
    QSettings().setValue(QStringLiteral("recovery/saveSessionOnQuit"), false);
    // A failure in initTestCase() stops the run before any case. A missing tool is thus reported
    // by its path, not as a row of PDF checks that read nothing.
    for (const char* tool : {"/usr/bin/pdfinfo", "/usr/bin/pdftotext", "/usr/bin/qpdf", "/usr/bin/python3"})
      QVERIFY2(QFile::exists(tool), tool);
    media_ = folder_.filePath("media");
    QDir().mkpath(media_ + "/Pop");
    songPath_ = QDir(media_).filePath("Pop/Real Band - Real Song.mp3");
    // Not a playable song. The cases only compare these bytes to see that no export has written
    // over them.
    QVERIFY(writeBytes(songPath_, QByteArray("ID3 the song's own bytes")));
  }

  // Page count, size, order down the left column before the right, the
  // titles and the footer, as the outside tools read the file.
  void songListPages_data() {
    QTest::addColumn<int>("songs");
    QTest::addColumn<bool>("twoColumns");
    QTest::addColumn<bool>("landscape");
    // The data rows are built from the layout's own column size. The real song takes a row too, so
    // one song fewer than a column fills the page exactly, and a full column's worth of songs runs
    // over by one row.
    const int perColumn = geometryFor(false, false, 12, 0).rowsPerColumn;
    QTest::addRow("empty library") << 0 << false << false;
    QTest::addRow("one page full") << perColumn - 1 << false << false;
    QTest::addRow("one row over") << perColumn << false << false;
    // Two pages of two columns hold four columns of rows. With 50 rows to a column that is 200,
    // and the 210 songs and the real one leave 11 for the third page.
    QTest::addRow("two columns, three pages") << 2 * perColumn * 2 + 10 << true << false;
    QTest::addRow("landscape") << 100 << false << true;
  }
  void songListPages() {
    QFETCH(int, songs);
    QFETCH(bool, twoColumns);
    QFETCH(bool, landscape);
    auto state = stateWithSongs(songs);
    QVERIFY(state);
    const int rows = songs + 1;  // and the real song
    // Given without an extension; the export adds .pdf itself. The three values in the name keep
    // the data rows from writing over each other.
    const QString target = exportsFolder("pages") + QStringLiteral("/list-%1-%2-%3").arg(songs).arg(twoColumns).arg(landscape);
    state->exportLibraryPdf(target, twoColumns, landscape);
    // The start message has to be in place when the call returns, because waitForStatus() below
    // waits for the status to move away from it.
    QCOMPARE(state->status(), QStringLiteral("Exporting library to PDF"));
    QVERIFY(waitForStatus(*state, "Exporting library to PDF"));
    QCOMPARE(state->status(), QStringLiteral("Exported %1 songs to PDF").arg(rows));
    const QString pdf = target + ".pdf";
    QVERIFY(qpdfCheck(pdf));
    const PagedReportGeometry geometry = geometryFor(twoColumns, landscape, 12, rows);
    const auto info = pdfInfo(pdf);
    QCOMPARE(info.value("Title"), QStringLiteral("Zarn Song List"));
    QCOMPARE(info.value("Creator"), QStringLiteral("Zarn"));
    QCOMPARE(info.value("Pages").toLongLong(), geometry.pageCount);
    // A4 in points, with the sides swapped for landscape. Only the start is compared, as pdfinfo
    // may add the paper's name after the size.
    QVERIFY2(info.value("Page size").startsWith(landscape ? "842 x 595 pts" : "595 x 842 pts"),
             qPrintable(info.value("Page size")));

    // The rows in order: artist 000 first, the real band (R after A) last.
    QStringList sorted;
    // The numbers are padded to three digits, so text order and number order agree and the
    // expected list needs no sorting.
    for (int i = 0; i < songs; ++i) sorted.append(songText(i));
    sorted.append(QStringLiteral("Real Band - Real Song"));
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), geometry.pageCount);
    for (int p = 0; p < pages.size(); ++p) {
      const QString& page = pages.at(p);
      QVERIFY(page.contains("Song List"));
      QVERIFY(page.contains(QStringLiteral("%1 songs - generated %2")
                                .arg(rows)
                                .arg(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat))));
      QVERIFY2(page.contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(geometry.pageCount)), qPrintable(page));
      // Rows fill whole pages in order, so page p begins at p times the rows of a page. With 50
      // rows to a page, the third page begins at row 100.
      const int first = p * geometry.rowsPerPage;
      if (first >= rows) continue;
      const QString top = lineWith(page, sorted.at(first));
      QVERIFY2(!top.isEmpty(), qPrintable(sorted.at(first)));
      // One column further on. With two columns this row opens the right column of the same page;
      // with one column it is the first row of the next page and must not be found on this one.
      const int right = first + geometry.rowsPerColumn;
      if (twoColumns && right < rows) {
        // The right column's first row sits beside the left column's first.
        QVERIFY2(top.indexOf(sorted.at(right)) > top.indexOf(sorted.at(first)), qPrintable(top));
      } else if (right < rows) {
        QVERIFY(!page.contains(sorted.at(right)));
      }
    }
  }

  // Case-sensitive order, and the row texts: the title alone without an
  // artist, the file's name without its extension when both are blank, and
  // a long text cut with an ellipsis at the column's edge.
  void songListRows() {
    // The blank artists come first, and of those two the blank title leads. Capitals sort before
    // small letters, so ABBA and Zed come ahead of abba, where an order that ignored case would
    // put Zed last.
    QList<SongListRow> rows{{"abba", "Lower", "/m/x.mp3"},
                            {"ABBA", "Upper", "/m/y.mp3"},
                            {"", "Only A Title", "/m/z.mp3"},
                            {"", "", "/m/Folder/Just The File.v2.cdg"},
                            {"Zed", QStringLiteral("Long ").repeated(60) + "TAILWORD", "/m/long.mp3"}};
    sortSongListRows(rows);
    QCOMPARE(rows.first().title, QStringLiteral(""));
    // Only the last extension goes: "Just The File.v2.cdg" keeps its ".v2".
    QCOMPARE(songListRowText(rows.at(0)), QStringLiteral("Just The File.v2"));
    // Two columns make the narrow case. The title repeats a five-character word 60 times, 300
    // characters in all, so it overruns the column and TAILWORD at its end must be cut off.
    const auto pdf = renderSongListPdf(rows, true, false, libraryPdfFonts(QGuiApplication::font()));
    QVERIFY(pdf);
    const QString path = exportsFolder("rows") + "/rows.pdf";
    QVERIFY(writeBytes(path, *pdf));
    QVERIFY(qpdfCheck(path));
    const QStringList pages = pdfPages(path);
    QCOMPARE(pages.size(), 1);
    const QString text = pages.first();
    QStringList order{"Just The File.v2", "Only A Title", "ABBA - Upper", "Zed - Long", "abba - Lower"};
    // Starting at -1 also catches a missing row: indexOf() then gives -1, which is not greater
    // than any earlier position, the first included.
    int at = -1;
    for (const QString& row : order) {
      const int found = text.indexOf(row);
      QVERIFY2(found > at, qPrintable(row));
      at = found;
    }
    QVERIFY(!text.contains(".cdg"));
    QVERIFY(!text.contains("TAILWORD"));
    QVERIFY2(lineWith(text, "Zed - Long").trimmed().endsWith(QStringLiteral("\u2026")), qPrintable(text));
  }

  // A failed export leaves no file, and whatever was at the target stays.
  void songListFailures() {
    auto state = stateWithSongs(3);
    QVERIFY(state);
    const QString folder = exportsFolder("failures");
    const QString kept = folder + "/kept.pdf";
    QVERIFY(writeBytes(kept, "earlier export"));
    // A folder under the temporary name means no file can be opened there. The export has to fail
    // while the earlier kept.pdf is still whole.
    QDir().mkpath(kept + ".tmp");  // something planted at the temporary name
    QVERIFY(writeBytes(folder + "/plain-file", "x"));
    // Three ways to fail: the parent folder is absent, the parent is a plain file, and the
    // temporary name is taken. The same state is used again, and each call must set the start
    // message afresh for the wait to work.
    for (const QString& target : {folder + "/missing/list.pdf", folder + "/plain-file/list.pdf", kept}) {
      state->exportLibraryPdf(target, false, false);
      QVERIFY(waitForStatus(*state, "Exporting library to PDF"));
      QCOMPARE(state->status(), QStringLiteral("PDF export failed"));
    }
    QVERIFY(!QFileInfo::exists(folder + "/missing"));
    QCOMPARE(readBytes(kept), QByteArray("earlier export"));
  }

  // Where an export refuses to write, for the song list and the history
  // CSV alike, and what is left at the destination.
  void refusedDestinations_data() {
    // The kind picks the branch of the test that builds the destination, and it also names the
    // folder used. A new row needs both a kind and a matching branch, or it tests a plain new
    // file.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    const QString library = QStringLiteral("Export destination is part of the media library");
    const QString notFile = QStringLiteral("Export destination is not a regular file");
    QTest::addRow("a song") << "song" << library;
    QTest::addRow("a song in other letter case") << "song upper" << library;
    QTest::addRow("a link naming a song") << "link to song" << library;
    QTest::addRow("a link to a file not yet indexed") << "link to unindexed" << library;
    QTest::addRow("a dangling link into the media folder") << "dangling link" << library;
    QTest::addRow("a new name through a linked folder") << "linked folder" << library;
    QTest::addRow("a link inside the media folder") << "link inside media" << library;
    QTest::addRow("a folder") << "folder" << notFile;
    QTest::addRow("a FIFO") << "fifo" << notFile;
    QTest::addRow("a link to a FIFO") << "link to fifo" << notFile;
    QTest::addRow("a link loop") << "loop" << notFile;
  }
  void refusedDestinations() {
    QFETCH(QString, kind);
    QFETCH(QString, status);
    const QString folder = exportsFolder("refused/" + kind);
    const QString unindexed = QDir(media_).filePath("Pop/Not Yet Indexed.mp3");
    // On disk but never added to the core, so a refusal has to come from its place under a media
    // folder and not from the list of known songs.
    QVERIFY(writeBytes(unindexed, "unindexed song"));
    QString target = folder + "/out.pdf";
    if (kind == "song") target = songPath_;
    // The whole path is put in capitals. On a case-sensitive file system it names no existing
    // file, so it has to be matched against the song's path without regard to case.
    if (kind == "song upper") target = songPath_.toUpper();
    if (kind == "link to song") QVERIFY(QFile::link(songPath_, target));
    if (kind == "link to unindexed") QVERIFY(QFile::link(unindexed, target));
    // The link's target does not exist yet. Writing through the link would create a new file among
    // the songs, and the end of the test checks for that.
    if (kind == "dangling link") QVERIFY(QFile::link(QDir(media_).filePath("Pop/new.mp3"), target));
    // Here neither the file name nor anything at it is a link; only its parent folder is. The
    // destination is recognised once the folder part has been resolved into the media folder.
    if (kind == "linked folder") {
      QVERIFY(QFile::link(QDir(media_).filePath("Pop"), folder + "/pop"));
      target = folder + "/pop/list.pdf";
    }
    if (kind == "link inside media") {
      // The media folder is shared by the whole run, so the name carries the current time in
      // milliseconds to keep clear of files already there.
      target = QDir(media_).filePath("Pop/list-" + QString::number(QDateTime::currentMSecsSinceEpoch()) + ".pdf");
      QVERIFY(QFile::link(unindexed, target));
    }
    if (kind == "folder") QVERIFY(QDir().mkpath(target));
    // Opening a FIFO for writing blocks until something reads from it. The refusal has to come
    // before any attempt to open it, or the export would hang.
    if (kind == "fifo" || kind == "link to fifo") {
      const QString fifo = folder + "/fifo.pdf";
      QCOMPARE(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
      if (kind == "fifo") target = fifo;
      else QVERIFY(QFile::link(fifo, target));
    }
    if (kind == "loop") {
      // Two links that name each other, so following them never arrives at a file.
      QVERIFY(QFile::link(folder + "/b.pdf", target));
      QVERIFY(QFile::link(target, folder + "/b.pdf"));
    }
    auto state = stateWithSongs(2);
    QVERIFY(state);
    // One performance is needed because with no history the CSV exports stop at their own "nothing
    // to export" message and never reach the destination check.
    QVERIFY(perform(state->core(), "Ann", "Band", "Song", 1000, "/srv/x.mp3"));
    const QByteArray song = readBytes(songPath_);
    // The status is compared straight after each call, with no wait: a refused destination is
    // reported before the work is handed on.
    state->exportLibraryPdf(target, false, false);
    QCOMPARE(state->status(), status);
    state->exportHistoryCsv(target);
    QCOMPARE(state->status(), status);
    state->exportStatisticsCsv(target);
    QCOMPARE(state->status(), status);
    // Gives an export that had started in spite of the refusal time to write, so the comparisons
    // below would see the damage.
    QTest::qWait(100);
    QCOMPARE(readBytes(songPath_), song);
    QCOMPARE(readBytes(unindexed), QByteArray("unindexed song"));
    QVERIFY(!QFileInfo::exists(QDir(media_).filePath("Pop/new.mp3")));
    QVERIFY(!QFileInfo::exists(QDir(media_).filePath("Pop/list.pdf")));
  }

  // What is allowed: a new name typed inside a media folder, and a link to
  // a file elsewhere, which is replaced where it points and stays a link.
  void allowedDestinations() {
    auto state = stateWithSongs(2);
    QVERIFY(state);
    // A plain new name in the media folder is accepted because it is no song and no link. What
    // separates this from the refused cases is how the name gets there, not the folder alone.
    const QString beside = QDir(media_).filePath("Pop/song list.pdf");
    state->exportLibraryPdf(beside, false, false);
    QVERIFY(waitForStatus(*state, "Exporting library to PDF"));
    QCOMPARE(state->status(), QStringLiteral("Exported 3 songs to PDF"));
    QVERIFY(qpdfCheck(beside));

    const QString folder = exportsFolder("allowed");
    const QString real = folder + "/real.pdf";
    QVERIFY(writeBytes(real, "old"));
    QVERIFY(QFile::link(real, folder + "/link.pdf"));
    state->exportLibraryPdf(folder + "/link.pdf", false, false);
    QVERIFY(waitForStatus(*state, "Exporting library to PDF"));
    QCOMPARE(state->status(), QStringLiteral("Exported 3 songs to PDF"));
    QVERIFY(QFileInfo(folder + "/link.pdf").isSymLink());
    // The data went to the file the link names, as its PDF signature shows, while the link itself
    // was not replaced by a file.
    QVERIFY(readBytes(real).startsWith("%PDF"));
  }

  // The worker checks the destination again: a link to a song planted
  // after the operator chose the name is not written through.
  void destinationCheckedAgainOnTheWorker() {
    const QString folder = exportsFolder("recheck");
    const QString target = folder + "/out.csv";
    // Holds the target, the media folders and the known songs together, which is what
    // saveExportFile() needs to make the check by itself without the state.
    const ExportDestination destination{target, {media_}, {songPath_}};
    QVERIFY(saveExportFile(destination, "first").ok);
    // The first save proves the destination good. Swapping the file for a link between two saves
    // with the same destination stands for a change made after the operator's choice.
    QVERIFY(QFile::remove(target));
    QVERIFY(QFile::link(songPath_, target));
    const ExportWriteResult result = saveExportFile(destination, "second");
    QVERIFY(!result.ok);
    QCOMPARE(result.error, QStringLiteral("Export destination is part of the media library"));
    QCOMPARE(readBytes(songPath_), QByteArray("ID3 the song's own bytes"));
  }

  // The history as CSV, read by Python's csv module; text and PDF beside.
  void historyExports() {
    auto state = stateWithSongs(0);
    QVERIFY(state);
    state->exportHistoryCsv(exportsFolder("history") + "/none");
    QCOMPARE(state->status(), QStringLiteral("No history to export"));
    const double played = 1767225600.5;  // 2026-01-01 00:00:00.5 UTC
    // The name looks like a spreadsheet formula and the title contains a comma, so one row tests
    // both the formula guard and the quoting.
    QVERIFY(perform(state->core(), "=SUM(A1)", "Band", "Hello, World", played, "/srv/a.mp3"));
    // No name: the core records "Singer".
    QVERIFY(perform(state->core(), "", "", "Solo \"Live\"", 0, "/srv/b.mp3"));
    const QString base = exportsFolder("history") + "/night";
    state->exportHistoryCsv(base);
    QCOMPARE(state->status(), QStringLiteral("Exporting history to CSV"));
    QVERIFY(waitForStatus(*state, "Exporting history to CSV"));
    QCOMPARE(state->status(), QStringLiteral("History CSV exported"));
    // The performance added last is expected first, although its time is 0 and its time cell is
    // blank. The other time is formatted by Python in local time, so the check holds in any time
    // zone, and the half second is dropped. The formula name comes back with an apostrophe in
    // front.
    const QString script = QStringLiteral(
        "import csv, sys, datetime\n"
        "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
        "assert rows[0] == ['played_at', 'singer', 'artist', 'title', 'path'], rows[0]\n"
        "assert rows[1][0] == '' and rows[1][1] == 'Singer' and rows[1][3] == 'Solo \"Live\"', rows[1]\n"
        "assert rows[1][4] == '/srv/b.mp3', rows[1]\n"
        "when = datetime.datetime.fromtimestamp(float(sys.argv[2])).strftime('%Y-%m-%dT%H:%M:%S')\n"
        "assert rows[2] == [when, \"'=SUM(A1)\", 'Band', 'Hello, World', '/srv/a.mp3'], rows[2]\n"
        "assert len(rows) == 3\n"
        "print('ok')\n");
    QByteArray output;
    // The time is passed with one fixed decimal. QString::number() would otherwise keep six
    // significant digits, 1.76723e+09, and the script would work out another time.
    QVERIFY(runTool(zarn::testing::kPython, {"-c", script, base + ".csv", QString::number(played, 'f', 1)}, &output));
    QCOMPARE(output.trimmed(), QByteArray("ok"));

    state->exportHistoryText(base);
    QVERIFY(waitForStatus(*state, "Exporting history to text"));
    QCOMPARE(state->status(), QStringLiteral("History text exported"));
    const QStringList lines = QString::fromUtf8(readBytes(base + ".txt")).split('\n');
    // With no artist the title stands alone, without a dash, and a time of 0 is written in words.
    QCOMPARE(lines.value(0), QStringLiteral("Unknown time | Singer | Solo \"Live\""));
    // Plain text is not opened as a sheet, so the name has no apostrophe here. Only the end of the
    // line is compared, since the time before it depends on the local zone.
    QVERIFY(lines.value(1).endsWith(" | =SUM(A1) | Band - Hello, World"));
    QCOMPARE(lines.value(2), QString());

    state->exportHistoryPdf(base, true, false);
    QVERIFY(waitForStatus(*state, "Exporting history to PDF"));
    QCOMPARE(state->status(), QStringLiteral("History PDF exported"));
    QVERIFY(qpdfCheck(base + ".pdf"));
    const auto info = pdfInfo(base + ".pdf");
    QCOMPARE(info.value("Title"), QStringLiteral("History"));
    QCOMPARE(info.value("Creator"), QStringLiteral("Zarn"));
    QCOMPARE(info.value("Pages"), QStringLiteral("1"));
    const QStringList pages = pdfPages(base + ".pdf");
    QVERIFY(pages.value(0).contains("2 performances - generated"));
    QVERIFY(pages.value(0).contains("Unknown time | Singer | Solo \"Live\""));
    QVERIFY(pages.value(0).contains("Page 1 of 1"));
  }

  // A history longer than the rows the window shows: the history exports
  // the newest 2000, the statistics count every performance.
  void longHistory() {
    auto state = stateWithSongs(0);
    QVERIFY(state);
    // One performance a minute, shared out among seven singers: 2100 divided by 7 gives each of
    // them 300 plays, the number looked for in the statistics below.
    for (int i = 0; i < 2100; ++i)
      QVERIFY(perform(state->core(), QStringLiteral("Singer %1").arg(i % 7), "Band", QStringLiteral("Song %1").arg(i),
                      1767225600.0 + i * 60, "/srv/s.mp3"));
    const QString base = exportsFolder("long") + "/night";
    state->exportHistoryPdf(base, false, false);
    QVERIFY(waitForStatus(*state, "Exporting history to PDF"));
    QCOMPARE(state->status(), QStringLiteral("History PDF exported"));
    // Of the songs 0 to 2099 the newest 2000 are kept, so the export runs from Song 2099 down to
    // Song 100. The page count is worked out for 2000 rows, not 2100.
    const PagedReportGeometry geometry = geometryFor(false, false, 13, 2000);
    QCOMPARE(pdfInfo(base + ".pdf").value("Pages").toLongLong(), geometry.pageCount);
    const QStringList pages = pdfPages(base + ".pdf");
    QVERIFY(pages.value(0).contains("2000 performances - generated"));
    QVERIFY(pages.value(0).contains("Band - Song 2099"));
    QVERIFY(pages.last().contains("Band - Song 100"));
    // Looked for on the last page only, because the text is also the beginning of Song 990 to Song
    // 999, which stand on earlier pages.
    QVERIFY(!pages.last().contains("Band - Song 99"));

    state->exportStatisticsPdf(base + "-statistics", false, true);
    QVERIFY(waitForStatus(*state, "Exporting statistics to PDF"));
    QCOMPARE(state->status(), QStringLiteral("Statistics PDF exported"));
    QVERIFY(qpdfCheck(base + "-statistics.pdf"));
    const auto info = pdfInfo(base + "-statistics.pdf");
    QCOMPARE(info.value("Title"), QStringLiteral("Statistics"));
    QVERIFY(info.value("Page size").startsWith("842 x 595 pts"));
    const QString page = pdfPages(base + "-statistics.pdf").value(0);
    QVERIFY(page.contains("2100 performances - generated"));
    QVERIFY(page.contains("Plays: 2100"));
    QVERIFY(page.contains("Unique singers: 7"));
    // pdftotext lays the two spaces out as it measures them.
    QVERIFY2(page.contains(QRegularExpression("300\\s+Singer 0")), qPrintable(page));
  }

  // The statistics CSV through Python's csv module: quoting, the formula
  // guard and line breaks in names; the text report line by line.
  void statisticsFiles() {
    // A summary made by hand, so the writers can be tested without a history. The singer with 4
    // plays is put before the one with 12: the files are expected to keep the given order and not
    // to sort.
    const QJsonObject summary{
        {"historyCount", 9},
        {"uniqueSingers", 2},
        {"uniqueSongs", 3},
        {"uniqueArtists", 1},
        {"topSingers", QJsonArray{QJsonObject{{"name", "Smith, Ann"}, {"count", 4}},
                                  QJsonObject{{"name", "=cmd"}, {"count", 12}}}},
        {"topSongs", QJsonArray{QJsonObject{{"name", "Say \"Hi\""}, {"count", 2}}}},
        {"topArtists", QJsonArray{QJsonObject{{"name", "Line\r\nBreak"}, {"count", 1}}}}};
    const QString folder = exportsFolder("statistics");
    QVERIFY(writeStatisticsCsv({folder + "/stats.csv", {media_}, {songPath_}}, summary));
    // The carriage return and the line feed each turn into a space, which is why "Line  Break" has
    // two. Each performance count comes back as text, as the csv module reads every cell.
    const QString script = QStringLiteral(
        "import csv, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
        "expected = [['category', 'name', 'count'], ['summary', 'plays', '9'], ['summary', 'unique singers', '2'],\n"
        "            ['summary', 'unique songs', '3'], ['summary', 'unique artists', '1'],\n"
        "            ['singer', 'Smith, Ann', '4'], ['singer', \"'=cmd\", '12'], ['song', 'Say \"Hi\"', '2'],\n"
        "            ['artist', 'Line  Break', '1']]\n"
        "assert rows == expected, rows\n"
        "print('ok')\n");
    QByteArray output;
    QVERIFY(runTool(zarn::testing::kPython, {"-c", script, folder + "/stats.csv"}, &output));
    QCOMPARE(output.trimmed(), QByteArray("ok"));
    // Checks the raw bytes as well, because the csv module would accept more quotes or other line
    // endings: here only the name with the comma is quoted, and the line ends with a bare line
    // feed.
    QVERIFY(readBytes(folder + "/stats.csv").contains("singer,\"Smith, Ann\",4\n"));

    QVERIFY(writeStatisticsText({folder + "/stats.txt", {}, {}}, summary));
    // The text report leaves names as they are: no apostrophe before =cmd, and the line break in
    // the artist's name stays.
    QCOMPARE(QString::fromUtf8(readBytes(folder + "/stats.txt")),
             QStringLiteral("Zarn Statistics\n\nPlays: 9\nUnique singers: 2\nUnique songs: 3\nUnique artists: 1\n\n"
                            "Top Singers\n4  Smith, Ann\n12  =cmd\n\nTop Songs\n2  Say \"Hi\"\n\n"
                            "Top Artists\n1  Line\r\nBreak\n\n"));
    // Missing keys count as 0 and missing lists as empty. The text keeps its three headings even
    // so, while the CSV below has only its header and the four summary rows.
    QCOMPARE(statisticsSummaryLines(QJsonObject()),
             (QStringList{"Plays: 0", "Unique singers: 0", "Unique songs: 0", "Unique artists: 0", "", "Top Singers",
                          "", "Top Songs", "", "Top Artists", ""}));
    QCOMPARE(statisticsCsvBytes(QJsonObject()),
             QByteArray("category,name,count\nsummary,plays,0\nsummary,unique singers,0\n"
                        "summary,unique songs,0\nsummary,unique artists,0\n"));
    QVERIFY(!writeStatisticsCsv({folder + "/missing/stats.csv", {}, {}}, summary));
    QVERIFY(!QFileInfo::exists(folder + "/missing"));

    auto state = stateWithSongs(0);
    QVERIFY(state);
    state->exportStatisticsText(folder + "/none");
    QCOMPARE(state->status(), QStringLiteral("No statistics to export"));
  }

  // The profile file: no password digest, no media folders, the shared
  // venue repository inline; rows that name no stored profile do nothing.
  void profileExport() {
    auto state = stateWithSongs(0);
    QVERIFY(state);
    const QJsonObject profile{
        {"id", "p1"},
        {"name", "Friday"},
        {"passwordHash", "secret"},
        {"settings", QJsonObject{{"mediaFolder", "/srv/karaoke"}, {"mediaFolders", QJsonArray{"/srv"}},
                                 {"accentColor", "#112233"}}},
        {"venues", QJsonArray{QJsonObject{{"id", "v1"}, {"sharedRepositoryId", "r1"},
                                          {"settings", QJsonObject{{"activeMediaFolders", QJsonArray{}}}}},
                              QJsonObject{{"id", "v2"}}, "not a venue"}}};
    const QJsonObject shared{{"r1", QJsonObject{{"singers", QJsonArray{"Ann"}}}}};
    // The second entry is a string where an object belongs, so that a row can point at something
    // stored which is no profile.
    state->setProfiles({profile, "not a profile"}, shared);
    const QString folder = exportsFolder("profile");
    // Rows count from 1 for stored profiles, as the later calls with row 1 show. Row 0 is
    // therefore no stored profile, row 2 is the stray string, and 3 and -1 lie outside the list.
    // Each must leave the planted status alone.
    for (int row : {0, 2, 3, -1}) {
      state->setStatus("untouched");
      state->exportDJProfile(row, folder + "/nothing");
      QCOMPARE(state->status(), QStringLiteral("untouched"));
    }
    // Protected and not the one in use: its password cannot be checked here.
    state->exportDJProfile(1, folder + "/myprofile");
    QCOMPARE(state->status(), QStringLiteral("Profile password is incorrect"));
    QVERIFY(!QFileInfo::exists(folder + "/myprofile.zarn-profile.json"));
    // Makes p1 the profile in use. The same call that was just turned down for its password now
    // goes ahead.
    state->selectProfile("p1");
    state->exportDJProfile(1, folder + "/myprofile");
    QCOMPARE(state->status(), QStringLiteral("Exporting profile: myprofile.zarn-profile.json"));
    QVERIFY(waitForStatus(*state, "Exporting profile: myprofile.zarn-profile.json"));
    QCOMPARE(state->status(), QStringLiteral("Profile exported: myprofile.zarn-profile.json"));
    const QJsonObject document = QJsonDocument::fromJson(readBytes(folder + "/myprofile.zarn-profile.json")).object();
    QCOMPARE(document.value("schema").toString(), QStringLiteral("zarn-dj-profile-v1"));
    const QJsonObject written = document.value("profile").toObject();
    QVERIFY(!written.contains("passwordHash"));
    // Both media folder keys are gone and the colour stays, so the settings are filtered by key
    // and not left out as a whole.
    QCOMPARE(written.value("settings").toObject(), (QJsonObject{{"accentColor", "#112233"}}));
    const QJsonArray venues = written.value("venues").toArray();
    // Three entries went in. The string among them is dropped, which leaves two venues.
    QCOMPARE(venues.size(), 2);
    // The reference r1 is replaced by the repository's content under another key, so the file can
    // be read without the shared store. Removing the active folders leaves an empty settings
    // object, not a missing one.
    QCOMPARE(venues.at(0).toObject(),
             (QJsonObject{{"id", "v1"}, {"settings", QJsonObject()}, {"repository", shared.value("r1")}}));
    // A venue without settings or a shared repository comes out as it went in; no empty keys are
    // added.
    QCOMPARE(venues.at(1).toObject(), (QJsonObject{{"id", "v2"}}));

    // A name that already ends in .json keeps its ending. The missing folder shows up only once
    // the work has started, so the start message comes first and the failure follows.
    state->exportDJProfile(1, folder + "/missing/myprofile.json");
    QVERIFY(waitForStatus(*state, "Exporting profile: myprofile.json"));
    QVERIFY2(state->status().startsWith("Could not finish profile export: "), qPrintable(state->status()));
    state->exportDJProfile(1, songPath_);
    // Unlike the PDF and CSV exports, the profile export reports a refused destination after its
    // start message, so this case has to wait for the result.
    QVERIFY(waitForStatus(*state, QStringLiteral("Exporting profile: %1").arg(QFileInfo(songPath_).fileName())));
    QCOMPARE(state->status(),
             QStringLiteral("Could not finish profile export: Export destination is part of the media library"));
    QCOMPARE(readBytes(songPath_), QByteArray("ID3 the song's own bytes"));
  }
};

// Written out by hand so that the application object exists before the test and outlives it. The
// PDF cases need it for the default font, and the waits need its event loop. The result of qExec()
// becomes the exit code, which is 0 only when no case failed.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ExportsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_exports.moc"
