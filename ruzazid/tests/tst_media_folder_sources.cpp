// Media folder sources: the texts as the operator types or drops them (URLs
// from Python's Path.as_uri()), the invokables and their rules for the
// primary folder, and the location check over a folder that goes away and
// comes back.
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "library/media_folder_sources.h"
#include "media_index_fixture.h"
#include "operator_state_probe.h"

using namespace zarn::qtquick;

namespace {

// Drives the operator state's media folder calls and reads back its source list, active list,
// primary folder and texts. FolderProbe opens up the protected members, while the free functions
// for normalising, listing and restoring are tested directly with plain values. Each test builds
// its own state on a home prepared anew in init(), and what a state stores in QSettings is what
// the next one built in the same test starts from. Most paths do not exist on disk, as the list
// rules work on text; only the location check uses a real folder.
class FolderProbe : public OperatorStateProbe {
 public:
  QString statusText() const { return status_; }
  QStringList sources() const { return mediaFolders_; }
  QStringList active() const { return activeMediaFolders_; }
  // Sets the flag alone; no indexer runs, so a test can hold the state in indexing for as long as
  // it likes.
  void setIndexing(bool indexing) { mediaIndexing_ = indexing; }
  QStringList watched() const { return mediaFolderWatcher_->directories(); }
};

// One field of every row as text: a bool becomes "true" or "false", a number its digits, and a
// missing key an empty string, which keeps the positions aligned.
QStringList column(const QVariantList& rows, const char* key) {
  QStringList values;
  for (const QVariant& row : rows) values.append(row.toMap().value(key).toString());
  return values;
}

}  // namespace

class MediaFolderSourcesTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

 private slots:
  void initTestCase() { QVERIFY(home_.prepare()); }
  // Needed before each test, because several expect an exact source list and would fail on folders
  // an earlier test had stored.
  void init() { QVERIFY(home_.prepare()); }

  void normalisation_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addRow("url with slash") << "file:///srv/Ruzazid/" << "/srv/Ruzazid";
    // Blanks go first, then the dot-dot takes Pop away and the trailing slash is dropped.
    QTest::addRow("dot dot and blanks") << "  /srv/Ruzazid/Pop/../ " << "/srv/Ruzazid";
    QTest::addRow("repeated separators") << "/srv//Ruzazid/./Pop/" << "/srv/Ruzazid/Pop";
    QTest::addRow("case kept") << "/srv/ruzazid" << "/srv/ruzazid";
    // The root must keep its slash; dropping it like any other trailing slash would leave an empty
    // path.
    QTest::addRow("root") << "/" << "/";
    QTest::addRow("blank") << "   " << QString();
    QTest::addRow("empty") << QString() << QString();
  }

  void normalisation() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(normalizeMediaFolderPath(text), expected);
  }

  void urlsFromPython() {
    // Every awkward kind of character at once. In the URI # becomes %23 and % becomes %25; read
    // without decoding, or decoded twice, the text would no longer match the folder.
    const QString folder = "/srv/Karaoke Nights/Ünïcode & #1 100%";
    QByteArray uri;
    QVERIFY(media_index_fixture::runTool(
        "/usr/bin/python3", {"-c", "import sys, pathlib; print(pathlib.Path(sys.argv[1]).as_uri())", folder}, &uri));
    // print() ends the line with a newline, which trimmed() removes before the text is read as a
    // URL.
    QCOMPARE(normalizeMediaFolderPath(QString::fromUtf8(uri.trimmed())), folder);
  }

  void listsKeepTheFirstOfEqualTexts() {
    // The first, fourth and sixth texts all become /a/b and only the first stays. The empty one is
    // dropped, /A/b counts as another folder because case matters, and " /c " loses its blanks,
    // which leaves three.
    const QStringList texts{"/a/b/", "", "/A/b", "file:///a/b", " /c ", "/a/b/../b"};
    QCOMPARE(normalizeMediaFolderPaths(texts), QStringList({"/a/b", "/A/b", "/c"}));
    QCOMPARE(countNormalizedMediaFolders(texts), 3);
  }

  void sourceRows() {
    // The arguments are all sources, the active ones and the primary. The root has no last path
    // part to serve as a name, so its row shows the whole path.
    const QVariantList rows = buildMediaFolderSourceRows({"/srv/Pop", "/"}, {"/"}, "/srv/Pop");
    QCOMPARE(column(rows, "name"), QStringList({"Pop", "/"}));
    QCOMPARE(column(rows, "active"), QStringList({"false", "true"}));
    QCOMPARE(column(rows, "primary"), QStringList({"true", "false"}));
    QCOMPARE(column(rows, "index"), QStringList({"0", "1"}));
  }

  void restoreCandidates() {
    QTemporaryDir stores;
    QSettings store(stores.filePath("one.ini"), QSettings::IniFormat);
    store.setValue("Zarn.mediaFolder.v1", "F:/Old");
    store.setValue("library/mediaFolder", "file:///srv/Songs");
    QSettings empty(stores.filePath("two.ini"), QSettings::IniFormat);
    // The two given texts are equal once trimmed and count once. Within a store
    // library/mediaFolder comes before Zarn.mediaFolder.v1, although it was written later here. An
    // empty store and a null one add nothing.
    QCOMPARE(collectRestoreMediaFolderCandidates("E:/Songs", " E:/Songs ", &store, &empty, nullptr),
             QStringList({"E:/Songs", "/srv/Songs", "F:/Old"}));
  }

  void addingMakesTheFolderActiveAndPrimary() {
    FolderProbe state;
    state.addMediaFolderSource("  /srv/Ruzazid/Pop/../ ");
    QCOMPARE(state.sources(), QStringList({"/srv/Ruzazid"}));
    QCOMPARE(state.active(), QStringList({"/srv/Ruzazid"}));
    QCOMPARE(state.property("mediaFolder").toString(), QStringLiteral("/srv/Ruzazid"));
    QCOMPARE(state.statusText(), QStringLiteral("Folders changed. Choose Rebuild Library to update the saved cache."));
    // Stored as soon as the source is added, without waiting for the state to be destroyed.
    QCOMPARE(QSettings().value("library/mediaFolders").toStringList(), QStringList({"/srv/Ruzazid"}));

    state.addMediaFolderSource("/srv/Rock");
    // Switching off the primary hands that role to the source that is still active.
    state.setMediaFolderSourceActive(0, false);
    QCOMPARE(state.property("mediaFolder").toString(), QStringLiteral("/srv/Rock"));
    // A known inactive source is activated, not duplicated.
    state.addMediaFolderSource("file:///srv/Ruzazid");
    QCOMPARE(state.sources(), QStringList({"/srv/Ruzazid", "/srv/Rock"}));
    // The active list is in order of activation: the folder switched on again goes to the end,
    // while its place among the sources is unchanged and Rock stays primary.
    QCOMPARE(state.active(), QStringList({"/srv/Rock", "/srv/Ruzazid"}));
    QCOMPARE(state.property("mediaFolder").toString(), QStringLiteral("/srv/Rock"));
    QCOMPARE(state.property("activeMediaFolderSourceCount").toInt(), 2);

    // Blank text normalises to nothing, so it is refused with the same words in the status and in
    // the toast.
    state.addMediaFolderSource("   ");
    QCOMPARE(state.statusText(), QStringLiteral("Choose an existing media folder"));
    QCOMPARE(state.property("toastMessage").toString(), QStringLiteral("Choose an existing media folder"));
  }

  void removingAndDeactivatingMoveThePrimary() {
    FolderProbe state;
    state.addMediaFolderSource("/srv/A");
    state.addMediaFolderSource("/srv/B");
    // Adding a second folder does not take the primary role from the first.
    QCOMPARE(state.property("mediaFolder").toString(), QStringLiteral("/srv/A"));
    state.removeMediaFolderSource(0);
    QCOMPARE(state.property("mediaFolder").toString(), QStringLiteral("/srv/B"));
    state.addMediaFolderSource("/srv/C");
    state.setMediaFolderSourceActive(0, false);
    state.setMediaFolderSourceActive(1, false);
    QCOMPARE(state.property("activeMediaFolderSourceCount").toInt(), 0);
    // With no source active the first in the list is still the primary, so the role does not fall
    // empty merely by switching folders off.
    QCOMPARE(state.property("mediaFolder").toString(), QStringLiteral("/srv/B"));
    // An inactive primary changed while nothing is active leaves no primary.
    state.updateMediaFolderSource(0, "/srv/D");
    QCOMPARE(state.sources(), QStringList({"/srv/D", "/srv/C"}));
    QCOMPARE(state.property("mediaFolder").toString(), QString());
    // The higher index goes first, so that index 0 still means the same source afterwards.
    state.removeMediaFolderSource(1);
    state.removeMediaFolderSource(0);
    QVERIFY(state.sources().isEmpty());
    QCOMPARE(state.property("mediaFolder").toString(), QString());
  }

  void updateRules() {
    FolderProbe state;
    state.addMediaFolderSource("/srv/A");
    state.addMediaFolderSource("/srv/B");
    // Without its trailing slash this is source 0, so the change would make a duplicate and is
    // refused.
    state.updateMediaFolderSource(1, "/srv/A/");
    QCOMPARE(state.statusText(), QStringLiteral("Media source already exists"));
    QCOMPARE(state.sources(), QStringList({"/srv/A", "/srv/B"}));
    state.updateMediaFolderSource(0, "/srv/E");
    QCOMPARE(state.sources(), QStringList({"/srv/E", "/srv/B"}));
    // The renamed source keeps its place among the sources but moves to the end of the active
    // list, and the primary role goes with it from A to E.
    QCOMPARE(state.active(), QStringList({"/srv/B", "/srv/E"}));
    QCOMPARE(state.property("mediaFolder").toString(), QStringLiteral("/srv/E"));
    // Indexes past either end are ignored and leave the list as it was.
    state.updateMediaFolderSource(5, "/srv/F");
    state.updateMediaFolderSource(-1, "/srv/F");
    QCOMPARE(state.sources(), QStringList({"/srv/E", "/srv/B"}));
  }

  void noChangesWhileIndexing() {
    FolderProbe state;
    state.addMediaFolderSource("/srv/A");
    state.addMediaFolderSource("/srv/B");
    state.setIndexing(true);
    const QVariantList before = state.property("mediaFolderSources").toList();
    // A marker text: if it is still there afterwards, the refused calls did not report anything
    // either.
    state.setStatusText("unchanged");
    state.updateMediaFolderSource(0, "/srv/C");
    state.removeMediaFolderSource(1);
    state.setMediaFolderSourceActive(0, false);
    QCOMPARE(state.property("mediaFolderSources").toList(), before);
    QCOMPARE(state.statusText(), QStringLiteral("unchanged"));
    state.setIndexing(false);
  }

  void sourcesSurviveARestart() {
    {
      FolderProbe state;
      state.addMediaFolderSource("/srv/A");
      state.addMediaFolderSource("/srv/B");
      state.setMediaFolderSourceActive(0, false);
    }
    // Built only after the first state is gone, so everything it knows comes from the stored
    // settings, including that A was inactive.
    FolderProbe restarted;
    QCOMPARE(restarted.sources(), QStringList({"/srv/A", "/srv/B"}));
    QCOMPARE(restarted.active(), QStringList({"/srv/B"}));
    QCOMPARE(restarted.property("mediaFolder").toString(), QStringLiteral("/srv/B"));
  }

  void olderSettingsMakeThePrimaryTheOnlyActiveSource() {
    // Only the single-folder key is present, without a source list or an active list. The folder
    // still comes out normalised, without its slash.
    QSettings().setValue("library/mediaFolder", "/srv/Old/");
    FolderProbe state;
    QCOMPARE(state.sources(), QStringList({"/srv/Old"}));
    QCOMPARE(state.active(), QStringList({"/srv/Old"}));
  }

  void locationCheckFollowsTheFolder() {
    FolderProbe state;
    // The location check reports after the constructor has returned, so the text has to be waited
    // for.
    QTRY_COMPARE(state.property("mediaFolderAttentionText").toString(),
                 QStringLiteral("Choose a media folder in Settings > Media"));
    QVERIFY(state.watched().isEmpty());

    QTemporaryDir parent;
    // A folder inside the temporary one, so that it can vanish and return at the same path while
    // its parent stays.
    const QString folder = parent.filePath("Songs");
    QVERIFY(QDir().mkpath(folder));
    state.addMediaFolderSource(folder);
    QTRY_VERIFY(state.property("mediaFolderAvailable").toBool());
    QCOMPARE(state.property("mediaFolderAttentionText").toString(), QString());
    QCOMPARE(state.watched(), QStringList({folder}));

    QVERIFY(QDir(folder).removeRecursively());
    QTRY_VERIFY_WITH_TIMEOUT(!state.property("mediaFolderAvailable").toBool(), 8000);
    QCOMPARE(state.property("mediaFolderAttentionText").toString(),
             QStringLiteral("Media folder unavailable - open Settings > Media"));
    QVERIFY(state.watched().isEmpty());

    // No directory is watched at this point, so the return of the folder has to be noticed by
    // other means than a directory signal of the watcher.
    QVERIFY(QDir().mkpath(folder));
    QTRY_VERIFY_WITH_TIMEOUT(state.property("mediaFolderAvailable").toBool(), 8000);
    QCOMPARE(state.property("mediaFolderAttentionText").toString(), QString());
    QCOMPARE(state.watched(), QStringList({folder}));
  }
};

QTEST_MAIN(MediaFolderSourcesTest)
#include "tst_media_folder_sources.moc"
