// Adding folders and files to the background-music playlist: the disk work
// runs on the Background lane and the completion applies it to the playlist
// that was current when the add started, or reports why it did not.
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "operator_state_probe.h"

using namespace zarn::qtquick;

namespace {

class MusicProbe : public OperatorStateProbe {
 public:
  void setTracks(const QStringList& tracks, const QString& mode = QStringLiteral("manual")) {
    filler_.tracks = tracks;
    filler_.mode = mode;
    filler_.deckA.index = tracks.isEmpty() ? -1 : 0;
    syncFillerMembers();
  }
  QStringList storedPlaylist(const QString& name) const { return filler_.playlists.value(name); }
  int deckAIndexValue() const { return filler_.deckA.index; }
  // What the native store holds for the playlists, as the next start reads it.
  static QJsonObject savedPlaylists() {
    return QJsonDocument::fromJson(QSettings().value(QStringLiteral("filler/playlistsJson")).toByteArray()).object();
  }
};

QString makeFile(const QString& path, const QByteArray& bytes = QByteArray(4096, 'x')) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  return QFileInfo(path).absoluteFilePath();
}

bool waitForStatus(const MusicProbe& state, const QString& expected) {
  return QTest::qWaitFor([&] { return state.status() == expected; }, 10000);
}

}  // namespace

class FillerMusicAddsTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

 private slots:
  void init() {
    home_.forgetSavedEvent();
    QVERIFY(home_.prepare());
  }

  // A folder joins the playlist in name order, without hidden names,
  // foreign files or tracks already listed; the first add switches an "off"
  // mode to manual, and the playlist is stored and saved.
  void folderAddMergesAndSaves() {
    QTemporaryDir dir;
    const QString b = makeFile(dir.filePath("b.mp3"));
    const QString a = makeFile(dir.filePath("a.flac"));
    const QString nested = makeFile(dir.filePath("sub/c.m4a"));
    makeFile(dir.filePath(".hidden.mp3"));
    makeFile(dir.filePath("notes.txt"));
    makeFile(dir.filePath("karaoke.ogg"));  // a song format, not a Music one
    MusicProbe state;
    state.setTracks({b}, QStringLiteral("off"));
    state.addFillerFolder(QUrl::fromLocalFile(dir.path()).toString());
    QCOMPARE(state.status(), QStringLiteral("Scanning Music folder..."));
    QVERIFY2(waitForStatus(state, QStringLiteral("Added 2 Music tracks")), qPrintable(state.status()));
    QCOMPARE(state.fillerTracks(), (QStringList{b, a, nested}));
    QCOMPARE(state.fillerMode(), QStringLiteral("manual"));
    QCOMPARE(state.storedPlaylist(state.fillerPlaylistName()), state.fillerTracks());
    QVERIFY(QJsonDocument(MusicProbe::savedPlaylists()).toJson().contains(nested.toUtf8()));

    // Again: nothing new, still reported with its count, mode left alone.
    state.setFillerMode(QStringLiteral("off"));
    state.addFillerFolder(dir.path());
    QVERIFY2(waitForStatus(state, QStringLiteral("Added 0 Music tracks")), qPrintable(state.status()));
    QCOMPARE(state.fillerTracks().size(), 3);
    QCOMPARE(state.fillerMode(), QStringLiteral("off"));
  }

  // Each way the playlist can change while a scan or check runs; the add
  // applies nothing (a single-track add says nothing at all).
  void playlistChangedMeanwhile_data() {
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");
    const QString folderCancelled = QStringLiteral("Playlist changed; folder import cancelled");
    const QString deckCancelled = QStringLiteral("Playlist changed; deck import cancelled");
    QTest::newRow("folder, switched") << "folder" << "switch" << folderCancelled;
    QTest::newRow("folder, renamed") << "folder" << "rename" << folderCancelled;
    QTest::newRow("folder, track removed") << "folder" << "remove" << folderCancelled;
    QTest::newRow("deck folder, switched") << "deckFolder" << "switch" << folderCancelled;
    QTest::newRow("deck file, edited") << "deckFile" << "remove" << deckCancelled;
    QTest::newRow("track, switched") << "track" << "switch" << "";
  }
  void playlistChangedMeanwhile() {
    QFETCH(QString, flow);
    QFETCH(QString, change);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString kept = makeFile(dir.filePath("kept/one.mp3"));
    const QString other = makeFile(dir.filePath("kept/two.mp3"));
    const QString fresh = makeFile(dir.filePath("new/three.mp3"));
    MusicProbe state;
    state.setTracks({kept, other});
    if (flow == "folder") state.addFillerFolder(dir.filePath("new"));
    if (flow == "deckFolder") state.addFillerPathToDeck(dir.filePath("new"), false);
    if (flow == "deckFile") state.addFillerPathToDeck(fresh, false);
    if (flow == "track") state.addFillerTrack(fresh);
    // Before the completion can run: it is queued behind this turn.
    if (change == "switch") state.createFillerPlaylist(QStringLiteral("Late Set"));
    if (change == "rename") state.renameFillerPlaylist(QStringLiteral("Renamed"));
    if (change == "remove") state.removeFillerTrack(1);
    const QString afterChange = state.status();
    const QString name = state.fillerPlaylistName();
    const QStringList tracks = state.fillerTracks();
    const QString deckB = state.fillerDeckBPath();
    if (expected.isEmpty()) {
      QTest::qWait(500);
      QCOMPARE(state.status(), afterChange);
    } else {
      QVERIFY2(waitForStatus(state, expected), qPrintable(state.status()));
    }
    QCOMPARE(state.fillerPlaylistName(), name);
    QCOMPARE(state.fillerTracks(), tracks);
    QVERIFY(!state.storedPlaylist(name).contains(fresh));
    QVERIFY(!state.storedPlaylist(QStringLiteral("Default")).contains(fresh));
    QCOMPARE(state.fillerDeckBPath(), deckB);
  }

  // The job's refusals become the status line and change nothing.
  void refusals_data() {
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing folder") << "folder" << "absent" << "Music folder is unavailable";
    QTest::newRow("missing track") << "track" << "absent.mp3" << "Music track is unavailable";
    QTest::newRow("foreign track") << "track" << "cover.jpg" << "Unsupported Music audio format";
    QTest::newRow("link as track") << "track" << "link.mp3" << "Music track is unavailable";
    QTest::newRow("FIFO as track") << "track" << "pipe.mp3" << "Music track is unavailable";
    QTest::newRow("foreign file on a deck") << "deckFile" << "cover.jpg" << "Unsupported Music audio format";
    // A folder that is not there is checked as a file.
    QTest::newRow("missing folder on a deck") << "deckFile" << "absent" << "Music track is unavailable";
  }
  void refusals() {
    QFETCH(QString, flow);
    QFETCH(QString, target);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString song = makeFile(dir.filePath("song.mp3"));
    makeFile(dir.filePath("cover.jpg"));
    QVERIFY(QFile::link(song, dir.filePath("link.mp3")));
    QCOMPARE(QProcess::execute("mkfifo", {dir.filePath("pipe.mp3")}), 0);
    MusicProbe state;
    state.setTracks({song});
    state.setStatusText(QStringLiteral("before"));
    const QString path = dir.filePath(target);
    if (flow == "folder") state.addFillerFolder(path);
    if (flow == "track") state.addFillerTrack(path);
    if (flow == "deckFile") state.addFillerPathToDeck(path, true);
    QVERIFY2(waitForStatus(state, expected), qPrintable(state.status()));
    QCOMPARE(state.fillerTracks(), QStringList{song});
    QCOMPARE(state.fillerDeckAStatus(), QStringLiteral("idle"));
  }

  // Single tracks: an exact path already listed is present; on Linux a
  // name that differs in case is another file and is added; a full list
  // takes nothing.
  void trackAdds() {
    QTemporaryDir dir;
    const QString upper = makeFile(dir.filePath("Song.mp3"));
    const QString lower = makeFile(dir.filePath("song.mp3"));
    MusicProbe state;
    state.setTracks({}, QStringLiteral("off"));
    state.addFillerTrack(QUrl::fromLocalFile(upper).toString());
    QVERIFY(QTest::qWaitFor([&] { return state.fillerTracks().size() == 1; }, 10000));
    QCOMPARE(state.status(), QStringLiteral("Added Music track"));
    QCOMPARE(state.fillerMode(), QStringLiteral("manual"));
    QCOMPARE(state.deckAIndexValue(), 0);

    state.addFillerTrack(upper);
    QVERIFY2(waitForStatus(state, QStringLiteral("Music track is already in the playlist")), qPrintable(state.status()));
    QCOMPARE(state.fillerTracks(), QStringList{upper});

    state.addFillerTrack(lower);
    QVERIFY(QTest::qWaitFor([&] { return state.fillerTracks().size() == 2; }, 10000));
    QCOMPARE(state.fillerTracks(), (QStringList{upper, lower}));
    QCOMPARE(state.storedPlaylist(state.fillerPlaylistName()), state.fillerTracks());

    QStringList full;
    for (int i = 0; i < 10000; ++i) full << QStringLiteral("/music/%1.mp3").arg(i);
    state.setTracks(full);
    state.setStatusText(QStringLiteral("before"));
    state.addFillerTrack(upper);
    QVERIFY2(waitForStatus(state, QStringLiteral("Music playlist is full")), qPrintable(state.status()));
    QCOMPARE(state.fillerTracks().size(), 10000);
    state.setStatusText(QStringLiteral("before"));
    state.addFillerPathToDeck(upper, true);
    QVERIFY2(waitForStatus(state, QStringLiteral("Music playlist is full")), qPrintable(state.status()));
    QCOMPARE(state.fillerTracks().size(), 10000);
  }

  // Files and folders dropped on a deck: a listed track loads from its
  // place without a change; new ones are appended and the first loads.
  void deckDrops() {
    QTemporaryDir dir;
    QStringList listed;
    for (const char* name : {"1.mp3", "2.mp3", "3.mp3", "4.mp3", "5.mp3"})
      listed << makeFile(dir.filePath(QStringLiteral("listed/%1").arg(QLatin1String(name))));
    const QString first = makeFile(dir.filePath("more/a.mp3"));
    const QString second = makeFile(dir.filePath("more/b.mp3"));
    MusicProbe state;
    state.setTracks(listed, QStringLiteral("off"));

    state.addFillerPathToDeck(listed.at(4), false);
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckBPath() == listed.at(4); }, 10000));
    QCOMPARE(state.fillerDeckBIndex(), 4);
    QCOMPARE(state.fillerTracks(), listed);
    QCOMPARE(state.fillerMode(), QStringLiteral("off"));

    // Every track of the folder is in the list already.
    state.addFillerPathToDeck(dir.filePath("listed"), true);
    QVERIFY2(waitForStatus(state, QStringLiteral("No new Music tracks found")), qPrintable(state.status()));
    QCOMPARE(state.fillerTracks(), listed);
    QCOMPARE(state.fillerDeckBPath(), listed.at(4));

    // The whole folder joins; deck A gets its first track.
    state.addFillerPathToDeck(QUrl::fromLocalFile(dir.filePath("more")).toString(), true);
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAPath() == first; }, 10000));
    QCOMPARE(state.fillerTracks(), (listed + QStringList{first, second}));
    QCOMPARE(state.fillerDeckAIndex(), 5);
    QCOMPARE(state.fillerMode(), QStringLiteral("manual"));
    QCOMPARE(state.storedPlaylist(state.fillerPlaylistName()), state.fillerTracks());
    QVERIFY(QJsonDocument(MusicProbe::savedPlaylists()).toJson().contains(second.toUtf8()));

    // A new file goes to the end and onto the deck.
    const QString third = makeFile(dir.filePath("c.mp3"));
    state.addFillerPathToDeck(third, false);
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckBPath() == third; }, 10000));
    QCOMPARE(state.fillerDeckBIndex(), 7);
    QCOMPARE(state.fillerTracks().last(), third);
  }
};

QTEST_MAIN(FillerMusicAddsTest)
#include "tst_filler_music_adds.moc"
