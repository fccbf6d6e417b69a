// Copying and showing library and search rows, the export destination rule
// and the PDF export, over a library the real zarn-indexer built. Run once
// headless and once on an X display (ZARN_TEST_QPA_PLATFORM=xcb), where the
// clipboard is read back by xclip and a recording xdg-open on PATH shows
// what the desktop was handed.
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "library/export_destination.h"
#include "library_fixture.h"
#include "state/zarn_qt_quick_operator_state.h"

using namespace zarn::qtquick;
using library_fixture::IndexedLibrary;

namespace {

// This asks which platform plugin Qt really loaded, so it gives an answer only after main() has
// built the QGuiApplication.
bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// xclip's reading of the clipboard, with the event loop running so that this
// process can answer the selection request.
QString xclipClipboard() {
  QProcess xclip;
  xclip.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"});
  // A missing xclip comes back as a marker text. The comparison in copyActions() then fails with
  // the cause in its message, where an empty string would look like an empty clipboard.
  if (!xclip.waitForStarted(5000)) return QStringLiteral("<xclip did not start>");
  QElapsedTimer timer;
  timer.start();
  // A single waitForFinished(10000) would stop the event loop that serves the selection, and xclip
  // would wait for an answer that cannot come. The loop therefore alternates between 20 ms of
  // events and up to 20 ms of waiting, and gives up after 10 seconds with whatever has been read.
  while (xclip.state() != QProcess::NotRunning && timer.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    xclip.waitForFinished(20);
  }
  return QString::fromUtf8(xclip.readAllStandardOutput());
}

// Returns the index of the first row with this file name, or -1. The tests pass that index
// straight to the state's row methods, so the list must come from the same state. The folder is
// not compared.
int rowOf(const QVariantList& rows, const QString& fileName) {
  for (int i = 0; i < rows.size(); ++i) {
    if (rows.at(i).toMap().value("filename").toString() == fileName) return i;
  }
  return -1;
}

}  // namespace

// The indexed library is built once in initTestCase() and shared, while each test that needs an
// operator state gets a fresh one from makeState(). Qt Test runs the slots in declaration order,
// and revealShowsTheFolder() deletes the Doomed song from disk, so a test added below it cannot
// count on that file.
class TestLibraryResultActions : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;
  IndexedLibrary library_;
  QString openLog_;
  QString songPath_;
  QString cdgPath_;

  // QVERIFY expands to a bare return, which a function with a return value cannot use. An import
  // of zero tracks is therefore reported as a null pointer, and the callers check it with
  // QVERIFY(state).
  std::unique_ptr<ZarnQtQuickOperatorState> makeState() {
    auto state = std::make_unique<ZarnQtQuickOperatorState>();
    if (importIndexTracks(state->core(), library_.indexRoot, library_.mediaRoot) == 0) return nullptr;
    state->showLibraryDialog();
    return state;
  }

 private slots:
  void initTestCase() {
    // The names are chosen for the cases below: one with an artist and a title, one without the "
    // - " separator, an MP3 with a CDG file of the same stem, and one that is deleted during the
    // run.
    library_ = library_fixture::buildIndexedLibrary(
        folder_.path(), {"Pop/Zebra Band - Zebra Crossing.mp3", "Pop/Loner.mp3", "Pairs/Singer - Paired.mp3",
                         "Pairs/Singer - Paired.cdg", "Rock/Doomed - Deleted Later.mp3"});
    QVERIFY2(!library_.generation.isEmpty(), "indexing the fixture library failed");
    songPath_ = QDir(library_.mediaRoot).filePath("Pop/Zebra Band - Zebra Crossing.mp3");
    cdgPath_ = QDir(library_.mediaRoot).filePath("Pairs/Singer - Paired.cdg");
    // The desktop handler this process finds first: it writes down what it got.
    const QString bin = folder_.filePath("bin");
    QDir().mkpath(bin);
    openLog_ = folder_.filePath("opened.txt");
    // The script appends with >> and prints each argument on its own line, so two calls with one
    // address each leave two lines to count.
    QVERIFY(!media_index_fixture::writeScript(bin, "xdg-open", "printf '%s\\n' \"$@\" >> '" + openLog_.toUtf8() + "'\n")
                 .isEmpty());
    // Putting the folder in front makes the script win over an installed xdg-open. The old PATH
    // stays behind it, because xclip, pdfinfo and pdftotext are still looked up there.
    qputenv("PATH", bin.toUtf8() + ":" + qgetenv("PATH"));
  }

  void copyActions() {
    auto state = makeState();
    QVERIFY(state);
    const QVariantList rows = state->libraryRows();
    const int zebra = rowOf(rows, "Zebra Band - Zebra Crossing.mp3");
    const int loner = rowOf(rows, "Loner.mp3");
    QVERIFY(zebra >= 0 && loner >= 0);

    state->copyLibraryResultText(zebra);
    QCOMPARE(state->status(), QStringLiteral("Copied song text"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Zebra Band - Zebra Crossing"));
    if (onX11()) QCOMPARE(xclipClipboard(), QStringLiteral("Zebra Band - Zebra Crossing"));

    // "Loner" has no artist part in its file name, so the copied text must be the row's title
    // alone, with no separator left over.
    state->copyLibraryResultText(loner);
    QCOMPARE(QGuiApplication::clipboard()->text(), rows.at(loner).toMap().value("title").toString());

    state->copyLibraryResultPath(zebra);
    QCOMPARE(state->status(), QStringLiteral("Copied song path"));
    QCOMPARE(QGuiApplication::clipboard()->text(), songPath_);
    if (onX11()) QCOMPARE(xclipClipboard(), songPath_);

    // Search rows have their own numbering, so row 0 here is the first hit for "paired". The path
    // expected is that of the MP3, not of the CDG file beside it.
    state->searchLibrary(QStringLiteral("paired"));
    state->copySearchResultPath(0);
    QCOMPARE(QGuiApplication::clipboard()->text(), QDir(library_.mediaRoot).filePath("Pairs/Singer - Paired.mp3"));

    // A row that is not there does nothing and says nothing.
    QSignalSpy changed(state.get(), &ZarnQtQuickOperatorState::changed);
    // The three values are one below the range, the first index past the end, and one far outside.
    // The cast gives the braced list a single element type, since size() is a qsizetype and the
    // other two are ints.
    for (int row : {-1, static_cast<int>(rows.size()), 9999}) {
      state->copyLibraryResultText(row);
      state->copyLibraryResultPath(row);
      state->revealLibraryResult(row);
      state->copySearchResultText(row);
    }
    QCOMPARE(changed.count(), 0);
  }

  // The desktop is handed the folder of a song, never the media file, which
  // it would open with whatever program the file's type names.
  void revealShowsTheFolder() {
    auto state = makeState();
    QVERIFY(state);
    // The handler appends, so lines left from an earlier call would spoil the count of two below.
    QFile::remove(openLog_);
    const QVariantList rows = state->libraryRows();
    const int zebra = rowOf(rows, "Zebra Band - Zebra Crossing.mp3");
    const int doomed = rowOf(rows, "Doomed - Deleted Later.mp3");
    QVERIFY(zebra >= 0 && doomed >= 0);
    state->revealLibraryResult(zebra);
    QCOMPARE(state->status(), QStringLiteral("Opened song location"));
    // The file goes away after the rows were read, so the row still exists while its song does
    // not. Revealing it must still open the folder, which is there.
    QVERIFY(QFile::remove(QDir(library_.mediaRoot).filePath("Rock/Doomed - Deleted Later.mp3")));
    state->revealLibraryResult(doomed);
    QCOMPARE(state->status(), QStringLiteral("Opened song location"));
    if (!onX11()) QSKIP("the headless platform hands nothing to a desktop handler");
    // The handler is a separate process that may finish after the call returns, so its log is
    // polled for up to 10 seconds. Counting newlines instead of testing for the file waits for
    // both complete lines.
    QTRY_COMPARE_WITH_TIMEOUT(media_index_fixture::readFile(openLog_).count('\n'), 2, 10000);
    const QStringList opened = QString::fromUtf8(media_index_fixture::readFile(openLog_)).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(QUrl(opened.at(0)).toLocalFile(), QDir(library_.mediaRoot).filePath("Pop"));
    QCOMPARE(QUrl(opened.at(1)).toLocalFile(), QDir(library_.mediaRoot).filePath("Rock"));
  }

  void exportDestinations_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("allowed");
    const QString media = library_.mediaRoot;
    const QString links = folder_.filePath("links");
    QDir().mkpath(links);
    // The first two links hide a protected file behind an innocent .pdf name, and the third hides
    // the folder above one. A check that compares only path text would let all three through.
    QFile::link(songPath_, QDir(links).filePath("song-link.pdf"));
    QFile::link(cdgPath_, QDir(links).filePath("cdg-link.pdf"));
    QFile::link(QDir(media).filePath("Pop"), QDir(links).filePath("pop-folder"));
    QTest::addRow("a song") << songPath_ << false;
    // On a file system that respects letter case this path names no existing file, so the refusal
    // has to come from comparing names without case and not just from resolving the file.
    QTest::addRow("a song in other letter case") << songPath_.toUpper() << false;
    QTest::addRow("a song through ./") << QDir(media).filePath("Pop/./Zebra Band - Zebra Crossing.mp3") << false;
    QTest::addRow("a CDG file through ..") << QDir(media).filePath("Pop/../Pairs/Singer - Paired.cdg") << false;
    QTest::addRow("a link naming a song") << QDir(links).filePath("song-link.pdf") << false;
    QTest::addRow("a link naming a CDG file") << QDir(links).filePath("cdg-link.pdf") << false;
    QTest::addRow("a song through a linked folder") << QDir(links).filePath("pop-folder/Zebra Band - Zebra Crossing.mp3")
                                                  << false;
    // Being inside the media folder is no reason to refuse. The rule protects the listed files, so
    // a new name next to them is accepted, and so is the path of the folder itself.
    QTest::addRow("a new file beside the songs") << QDir(media).filePath("Pop/songs.pdf") << true;
    QTest::addRow("the media folder's own name") << QDir(media).filePath("Pop") << true;
    QTest::addRow("empty") << QString() << false;
  }
  void exportDestinations() {
    // The protected list has an empty entry in the middle. It must neither match a path nor end
    // the scan, because the CDG rows are refused only through the entry after it.
    QFETCH(QString, path);
    QFETCH(bool, allowed);
    QCOMPARE(isExportFolderAllowed(path, {songPath_, QString(), cdgPath_}), allowed);
  }

  void exportFilePaths_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // Blank input must stay empty and not turn into ".pdf".
    QTest::addRow("empty") << "  " << "";
    QTest::addRow("no suffix") << "/tmp/out/songs" << "/tmp/out/songs.pdf";
    // An existing suffix is kept even when it is not pdf; the default is added only where there is
    // none.
    QTest::addRow("own suffix kept") << "/tmp/out/songs.list" << "/tmp/out/songs.list";
    // The address is decoded before the suffix is added: "my%20songs" becomes "my songs" and then
    // "my songs.pdf".
    QTest::addRow("file address") << "file:///tmp/out/my%20songs" << "/tmp/out/my songs.pdf";
    // Spaces at both ends are trimmed, then "/tmp/out/../out//songs" folds to "/tmp/out/songs",
    // which gains the suffix.
    QTest::addRow("cleaned") << " /tmp/out/../out//songs " << "/tmp/out/songs.pdf";
  }
  void exportFilePaths() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(exportFilePath(input, QStringLiteral("pdf")), expected);
  }

  void pdfExport() {
    auto state = makeState();
    QVERIFY(state);
    // The target has no suffix, so the file is expected at this path plus ".pdf".
    const QString target = folder_.filePath("exports/song list");
    QDir().mkpath(folder_.filePath("exports"));
    state->exportLibraryPdf(target, true, true);
    QCOMPARE(state->status(), QStringLiteral("Exporting library to PDF"));
    const int songs = zarn_core_song_count(state->core());
    // The export finishes after the call has returned, so the first status is checked at once and
    // the final one is awaited for up to 30 seconds. The number comes from the core, which keeps
    // the test right when songs are added to the fixture.
    QTRY_COMPARE_WITH_TIMEOUT(state->status(), QStringLiteral("Exported %1 songs to PDF").arg(songs), 30000);
    const QString written = target + QStringLiteral(".pdf");
    QVERIFY(QFileInfo(written).isFile());
    QByteArray info;
    QVERIFY(media_index_fixture::runTool("pdfinfo", {written}, &info));
    // A line such as "Page size: 842 x 595 pts" yields 842 and 595, and the width being larger
    // proves the landscape layout.
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(QString::fromUtf8(info));
    QVERIFY2(size.hasMatch(), info.constData());
    QVERIFY2(size.captured(1).toDouble() > size.captured(2).toDouble(), "the pages are landscape");
    QByteArray text;
    // The "-" makes pdftotext write to standard output, which runTool() collects in text.
    QVERIFY(media_index_fixture::runTool("pdftotext", {written, "-"}, &text));
    QVERIFY2(text.contains("Zebra Band - Zebra Crossing"), text.constData());
    QVERIFY(text.contains("Singer - Paired"));
  }

  void pdfExportNeverWritesASong() {
    auto state = makeState();
    QVERIFY(state);
    const QByteArray before = media_index_fixture::readFile(songPath_);
    const QString link = folder_.filePath("exports/zebra.pdf");
    QDir().mkpath(folder_.filePath("exports"));
    // QFile::link() fails when the name already exists, so an old link is removed first.
    QFile::remove(link);
    QVERIFY(QFile::link(songPath_, link));
    // Three spellings of the same song: through a link, in other letter case, and with a redundant
    // "./". Each must be refused before the call returns, since the status is compared right after
    // it.
    for (const QString& target :
         {link, songPath_.toUpper(), QDir(library_.mediaRoot).filePath("Pop/./Zebra Band - Zebra Crossing.mp3")}) {
      state->exportLibraryPdf(target, false, false);
      QCOMPARE(state->status(), QStringLiteral("Export destination is part of the media library"));
    }
    // An export that had started in spite of the refusal gets time to do its damage before the
    // bytes are compared.
    QTest::qWait(200);
    QCOMPARE(media_index_fixture::readFile(songPath_), before);
    // A writer that replaces its target by renaming would leave the song's bytes alone but turn
    // the link into a plain file, which the comparison above would miss.
    QVERIFY(QFileInfo(link).isSymLink());
  }
};

// The platform is read from the environment while QGuiApplication is being constructed, so it must
// be set before that. With ZARN_TEST_QPA_PLATFORM empty or unset, QT_QPA_PLATFORM stays as the
// caller left it.
int main(int argc, char** argv) {
  const QByteArray platform = qgetenv("ZARN_TEST_QPA_PLATFORM");
  if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);
  QGuiApplication app(argc, argv);
  TestLibraryResultActions test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_library_result_actions.moc"
