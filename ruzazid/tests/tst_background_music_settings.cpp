// The background music record: native reads of the "filler" group as INI
// text gives them, the playlists blob and its reconciliation, portable
// sections made by Python's json with another platform's paths, the
// unshuffled orders, and a written record read back.
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "ini_store_files.h"

#include <memory>

#include "settings/background_music_settings.h"

using namespace zarn::qtquick;

namespace {

// Checks how a FillerSettings record is read from and written to two forms, an INI store and a
// JSON section keyed by platform. Most cases pass input text and a base record to a reader, then
// compare the fields that come back; where the input gives nothing usable, the base or a default
// shows through. Table-driven slots take their rows from the _data slot of the same name. Two
// cases go through the writers, one back through the INI reader and one through jq. The run needs
// python3 and jq on the path.
QJsonObject json(const QByteArray& text) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError) qFatal("bad fixture %s", text.constData());
  // A text with an array at its root parses without error yet gives an empty object here, so a
  // fixture needs an object at its root.
  return document.object();
}

// A JSON text made by Python from the expression.
QByteArray pythonJson(const QString& expression) {
  QProcess python;
  // The expression is pasted in by a single arg call, so percent signs of its own, as in 'p%03d' %
  // i, are left alone. No shell is involved, so its quotes need no shell escaping.
  python.start(QStringLiteral("python3"),
               {QStringLiteral("-c"), QStringLiteral("import json\nprint(json.dumps(%1))").arg(expression)});
  // A python3 that cannot be started also makes waitForFinished return false. qFatal then ends the
  // whole run, not just the calling test.
  if (!python.waitForFinished(10000) || python.exitCode() != 0) qFatal("python failed");
  return python.readAllStandardOutput();
}

// Path check for the cases about something other than path forms: it refuses nothing but an empty
// string, so a relative path would pass too.
bool anyPath(const QString& path) { return !path.isEmpty(); }

}  // namespace

// Qt Test runs the private slots in the order they are declared, after initTestCase. The helpers
// stand above that section so that they are not taken for tests.
class BackgroundMusicSettingsTest : public QObject {
  Q_OBJECT

  IniStoreFiles stores_;

  std::unique_ptr<QSettings> storeWith(const QByteArray& ini) { return stores_.storeWith(ini); }

  // The temporary pointer from storeWith lives until the full expression ends, so the store is
  // still there while the reader uses it.
  FillerSettings readIni(const QByteArray& ini) { return readFillerSettings(*storeWith(ini), FillerSettings{}); }

 private slots:
  // A failure here stops the run before the other slots, which need the folder for their stores.
  void initTestCase() { QVERIFY(stores_.isValid()); }

  void firstRun() {
    const FillerSettings s = readIni({});
    // The empty store still yields one playlist, "Default", with no tracks. The extra parentheses
    // keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(s.playlists, (FillerPlaylistMap{{QStringLiteral("Default"), {}}}));
    QCOMPARE(s.currentIndex, -1);
    QCOMPARE(s.volume, 0.45);
    QCOMPARE(s.mode, QStringLiteral("off"));
    QCOMPARE(s.deckMode, QStringLiteral("dual"));
    QVERIFY(s.autoTransitionEnabled);
    QCOMPARE(s.autoTransitionSeconds, 4.0);
    QVERIFY(s.deckAAutoFadeEnabled && s.deckBAutoFadeEnabled && s.singlePlaylist && s.showDeckEqualizer);
    QCOMPARE(s.trackBehavior, QStringLiteral("retain"));
    QCOMPARE(s.crossfaderCurve, QStringLiteral("equalPower"));
  }

  void nativeWords_data() {
    // Each row sets one key but states the expected value of four, so it also shows that the other
    // three stay at their defaults.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("deckMode");
    QTest::addColumn<QString>("behavior");
    QTest::addColumn<QString>("curve");
    // The quotes keep the outer blanks, which an unquoted INI value would lose. The reader trims
    // them, ignores case and shortens "between singers" to "between".
    QTest::addRow("between singers") << QByteArray("[filler]\nmode=\"  BETWEEN SINGERS \"\n") << "between" << "dual"
                                     << "retain" << "equalPower";
    QTest::addRow("Continuous") << QByteArray("[filler]\nmode=Continuous\n") << "continuous" << "dual" << "retain"
                                << "equalPower";
    QTest::addRow("unknown mode") << QByteArray("[filler]\nmode=loud\n") << "off" << "dual" << "retain"
                                  << "equalPower";
    QTest::addRow("SINGLE") << QByteArray("[filler]\ndeckMode=SINGLE\n") << "off" << "single" << "retain"
                            << "equalPower";
    // Unlike mode, deckMode is not trimmed: SINGLE is accepted in any case, but a leading blank
    // makes the word unknown and gives "dual".
    QTest::addRow("single with a blank") << QByteArray("[filler]\ndeckMode=\" single\"\n") << "off" << "dual"
                                         << "retain" << "equalPower";
    QTest::addRow("DELETE") << QByteArray("[filler]\ntrackBehavior=DELETE\n") << "off" << "dual" << "delete"
                            << "equalPower";
    QTest::addRow("LINEAR") << QByteArray("[filler]\ncrossfaderCurve=LINEAR\n") << "off" << "dual" << "retain"
                            << "linear";
    QTest::addRow("equalpower") << QByteArray("[filler]\ncrossfaderCurve=equalpower\n") << "off" << "dual"
                                << "retain" << "equalPower";
  }

  void nativeWords() {
    QFETCH(QByteArray, ini);
    const FillerSettings s = readIni(ini);
    // QTEST compares with the named column of the current row, so the expected words need no
    // QFETCH.
    QTEST(s.mode, "mode");
    QTEST(s.deckMode, "deckMode");
    QTEST(s.trackBehavior, "behavior");
    QTEST(s.crossfaderCurve, "curve");
  }

  void nativeNumbers_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<double>("volume");
    QTest::addColumn<double>("fadeIn");
    QTest::addColumn<int>("index");
    // An unquoted comma list reads as a string list, here ten tracks with indexes 0 to 9.
    const QByteArray tenTracks = "tracks=/m/0, /m/1, /m/2, /m/3, /m/4, /m/5, /m/6, /m/7, /m/8, /m/9\n";
    QTest::addRow("volume 1.7") << QByteArray("[filler]\nvolume=1.7\n") << 1.0 << 0.0 << -1;
    // Text that is not a number counts as 0, not as the default of 0.45.
    QTest::addRow("volume text") << QByteArray("[filler]\nvolume=soft\n") << 0.0 << 0.0 << -1;
    // An infinite value falls back to the default instead of being clamped to 1.0 as 1.7 is.
    QTest::addRow("volume infinite") << QByteArray("[filler]\nvolume=inf\n") << 0.45 << 0.0 << -1;
    QTest::addRow("fade 20") << QByteArray("[filler]\nfadeInSeconds=20\n") << 0.45 << 12.0 << -1;
    QTest::addRow("fade -3") << QByteArray("[filler]\nfadeInSeconds=-3\n") << 0.45 << 0.0 << -1;
    // Past the end the index goes to the last track, so 57 becomes 9; below zero it becomes -1,
    // meaning none.
    QTest::addRow("index 57 of 10") << QByteArray("[filler]\n" + tenTracks + "currentIndex=57\n") << 0.45 << 0.0 << 9;
    QTest::addRow("index -5") << QByteArray("[filler]\n" + tenTracks + "currentIndex=-5\n") << 0.45 << 0.0 << -1;
    // With no tracks there is nothing to point at, so even a plausible index gives -1.
    QTest::addRow("index without tracks") << QByteArray("[filler]\ncurrentIndex=3\n") << 0.45 << 0.0 << -1;
  }

  void nativeNumbers() {
    QFETCH(QByteArray, ini);
    const FillerSettings s = readIni(ini);
    QTEST(s.volume, "volume");
    QTEST(s.fadeInSeconds, "fadeIn");
    QTEST(s.currentIndex, "index");
  }

  // As an older version wrote it: the blob as a byte array; a relative
  // entry is dropped, the named playlist replaces the track list, and the
  // unshuffled order keeps only what its playlist holds.
  void playlistBlobs() {
    // Three layers of quoting: C++ turns each \\\" into \", QSettings turns that into a plain
    // quote, and @ByteArray marks the value as bytes. The outer quotes keep the commas in the JSON
    // from splitting it into a list.
    const FillerSettings s = readIni(
        "[filler]\ntracks=/old/a.mp3\nplaylistName=Party\n"
        "playlistsJson=\"@ByteArray({\\\"Party\\\":[\\\"/m/a.mp3\\\",\\\"songs/b.mp3\\\",\\\"/m/c.mp3\\\"],"
        "\\\"Quiet\\\":[\\\"/m/q.mp3\\\"]})\"\n"
        "unshuffledPlaylistsJson=\"@ByteArray({\\\"Party\\\":[\\\"/m/c.mp3\\\",\\\"/m/x.mp3\\\",\\\"/m/./a.mp3\\\"],"
        "\\\"Gone\\\":[\\\"/m/a.mp3\\\"]})\"\n");
    QCOMPARE(s.playlistName, QStringLiteral("Party"));
    QCOMPARE(s.tracks, (QStringList{QStringLiteral("/m/a.mp3"), QStringLiteral("/m/c.mp3")}));
    QCOMPARE(s.playlists.value(QStringLiteral("Quiet")), QStringList{QStringLiteral("/m/q.mp3")});
    // The stored order c, x, ./a becomes c, a: x is not in Party, and /m/./a.mp3 matches only once
    // its path is cleaned. The order is the stored one, not the playlist's a, c. "Gone" names no
    // playlist and is dropped.
    QCOMPARE(s.unshuffledPlaylists,
             (FillerPlaylistMap{{QStringLiteral("Party"), {QStringLiteral("/m/c.mp3"), QStringLiteral("/m/a.mp3")}}}));
  }

  void malformedBlobAddsNothing() {
    const FillerSettings s = readIni("[filler]\ntracks=/m/a.mp3\nplaylistsJson=\"@ByteArray({nope)\"\n");
    // The unreadable blob does not disturb the track list, which becomes the content of "Default".
    QCOMPARE(s.playlists, (FillerPlaylistMap{{QStringLiteral("Default"), {QStringLiteral("/m/a.mp3")}}}));
  }

  void writtenRecordReadsBack() {
    FillerSettings s;
    s.tracks = {QStringLiteral("/m/1.mp3"), QStringLiteral("/m/2.mp3")};
    s.playlistName = QStringLiteral("Late");
    // Late is left empty on purpose while tracks holds two files, to show which of the two the
    // writer saves for the current playlist.
    s.playlists = {{QStringLiteral("Early"), {QStringLiteral("/m/e.mp3")}}, {QStringLiteral("Late"), {}}};
    s.unshuffledPlaylists = {{QStringLiteral("Late"), {QStringLiteral("/m/2.mp3"), QStringLiteral("/m/1.mp3")}}};
    s.deckAConsumedTracks = {QStringLiteral("/m/1.mp3")};
    // This index, the volume, both modes and the track behavior differ from the defaults in
    // firstRun, so a value lost on the way would show.
    s.currentIndex = 1;
    s.volume = 0.3;
    s.crossfader = -0.5;
    s.mode = QStringLiteral("after");
    s.deckMode = QStringLiteral("single");
    s.deckBGain = 0.25;
    s.fadeOutSeconds = 6;
    s.trackBehavior = QStringLiteral("delete");
    s.autoplayStartsOnDeckB = true;
    const QString path = stores_.path(QStringLiteral("round-trip.conf"));
    {
      // Leaving the block destroys the store, which writes its pending changes to the file before
      // it is opened again.
      QSettings store(path, QSettings::IniFormat);
      writeFillerSettings(store, s);
    }
    const FillerSettings back = readFillerSettings(QSettings(path, QSettings::IniFormat), FillerSettings{});
    QCOMPARE(back.tracks, s.tracks);
    QCOMPARE(back.playlistName, s.playlistName);
    // The current playlist is written with the live tracks.
    QCOMPARE(back.playlists.value(QStringLiteral("Late")), s.tracks);
    QCOMPARE(back.playlists.value(QStringLiteral("Early")), QStringList{QStringLiteral("/m/e.mp3")});
    QCOMPARE(back.unshuffledPlaylists, s.unshuffledPlaylists);
    QCOMPARE(back.deckAConsumedTracks, s.deckAConsumedTracks);
    QCOMPARE(back.currentIndex, 1);
    QCOMPARE(back.volume, 0.3);
    QCOMPARE(back.crossfader, -0.5);
    QCOMPARE(back.mode, QStringLiteral("after"));
    QCOMPARE(back.deckMode, QStringLiteral("single"));
    QCOMPARE(back.deckBGain, 0.25);
    QCOMPARE(back.fadeOutSeconds, 6.0);
    QCOMPARE(back.trackBehavior, QStringLiteral("delete"));
    QVERIFY(back.autoplayStartsOnDeckB);
  }

  // Paths of another platform: its own key is ignored, the drive and share
  // forms pass the Windows-style check, a single slash does not.
  void portablePathsByPlatform() {
    // Backslashes are halved twice, by C++ and then by Python: eight in front of nas end up as the
    // two that begin a share path, \\nas\b.mp3.
    const QJsonObject section = json(pythonJson(QStringLiteral(
        "{'tracksByPlatform': {'windows': ['C:/K/a.mp3', '\\\\\\\\nas\\\\b.mp3', '/c.mp3'], 'mac': ['/x.mp3']},"
        " 'playlistsByPlatform': {'windows': {'Main': ['D:\\\\m\\\\1.mp3', 'rel/2.mp3']}}}")));
    const auto windowsCheck = [](const QString& path) {
      const QString text = path.trimmed();
      // The length test comes first because the next two look at characters 1 and 2.
      const bool drive = text.size() >= 3 && text[1] == QLatin1Char(':') &&
                         (text[2] == QLatin1Char('/') || text[2] == QLatin1Char('\\'));
      return drive || text.startsWith(QLatin1String("\\\\")) || text.startsWith(QLatin1String("//"));
    };
    const FillerSettings s = readFillerPortableSection(section, QStringLiteral("windows"), FillerSettings{}, windowsCheck);
    // /c.mp3 has neither a drive nor a double slash, so two of the three tracks remain.
    QCOMPARE(s.tracks.size(), 2);
    QCOMPARE(s.tracks.first(), QStringLiteral("C:/K/a.mp3"));
    QCOMPARE(s.playlists.value(QStringLiteral("Main")).size(), 1);
    // On this platform's key the same document says nothing of tracks.
    FillerSettings current;
    current.tracks = {QStringLiteral("/native.mp3")};
    QCOMPARE(readFillerPortableSection(section, QStringLiteral("linux"), current, anyPath).tracks,
             QStringList{QStringLiteral("/native.mp3")});
  }

  // Over a record whose playlists lack the current name, so that the
  // reconciliation keeps the track list the section gave.
  void portableTracksAndPlaylists_data() {
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QStringList>("tracks");
    QTest::addColumn<QStringList>("playlistNames");
    const QStringList native{QStringLiteral("/native.mp3")};
    // "Default" is the current name and is missing from the base record's playlists, so the
    // reconciliation adds it beside "Native".
    const QStringList withNative{"Default", "Native"};
    // An empty array under the platform's own key is an instruction to clear the list; the next
    // row shows that the same array under the plain key is not.
    QTest::addRow("empty own array empties") << QByteArray("{\"tracksByPlatform\": {\"linux\": []}}") << QStringList()
                                             << withNative;
    QTest::addRow("empty legacy array keeps") << QByteArray("{\"tracks\": []}") << native << withNative;
    // The number 5 is skipped and the blanks around /q.mp3 are trimmed.
    QTest::addRow("legacy tracks") << QByteArray("{\"tracks\": [\"/p.mp3\", 5, \" /q.mp3 \"]}")
                                   << QStringList{"/p.mp3", "/q.mp3"} << withNative;
    QTest::addRow("empty playlists object keeps")
        << QByteArray("{\"playlistsByPlatform\": {\"linux\": {}}, \"playlists\": {}}") << native << withNative;
    // Playlists that are given replace the base's, so "Native" goes, and the tracks come from
    // "Default", the current one.
    QTest::addRow("legacy playlists")
        << QByteArray("{\"playlists\": {\"Default\": [\"/d.mp3\"], \"B\": [\"/b.mp3\"]}}")
        << QStringList{"/d.mp3"} << QStringList{"B", "Default"};
  }

  void portableTracksAndPlaylists() {
    QFETCH(QByteArray, section);
    FillerSettings current;
    current.tracks = {QStringLiteral("/native.mp3")};
    current.playlists = {{QStringLiteral("Native"), {}}};
    const FillerSettings s = readFillerPortableSection(json(section), QStringLiteral("linux"), current, anyPath);
    QTEST(s.tracks, "tracks");
    QTEST(QStringList(s.playlists.keyBegin(), s.playlists.keyEnd()), "playlistNames");
  }

  // 150 members made by Python: only the first 100 (in the object's order)
  // are looked at.
  void unshuffledObjectOf150Members() {
    // The names are padded to three digits so that text order equals number order: the first 100
    // are p000 to p099.
    const QJsonObject section = json(pythonJson(QStringLiteral(
        "{'playlistsByPlatform': {'linux': {('p%03d' % i): ['/t%d.mp3' % i] for i in range(150)}},"
        " 'unshuffledPlaylistsByPlatform': {'linux': {('p%03d' % i): ['/t%d.mp3' % i] for i in range(150)}}}")));
    const FillerSettings s = readFillerPortableSection(section, QStringLiteral("linux"), FillerSettings{}, anyPath);
    // The limit of 100 applies to the unshuffled orders and not to the playlists, where the 150
    // given are kept.
    QCOMPARE(s.playlists.size(), 151);  // with "Default"
    QCOMPARE(s.unshuffledPlaylists.size(), 100);
    QVERIFY(s.unshuffledPlaylists.contains(QStringLiteral("p099")));
    QVERIFY(!s.unshuffledPlaylists.contains(QStringLiteral("p100")));
  }

  void portableValues() {
    const FillerSettings volume =
        readFillerPortableSection(json("{\"volumePercent\": 80}"), QStringLiteral("linux"), FillerSettings{}, anyPath);
    QCOMPARE(volume.volume, 0.8);
    FillerSettings current;
    current.deckAEqualizerGains[14] = 5;
    // Twenty entries for fifteen bands: 30 is clamped to 12, the text at index 1 gives 0, the 7 at
    // index 14 replaces the base's 5, and the five nines after it are ignored.
    const FillerSettings gains = readFillerPortableSection(
        json("{\"deckAEqualizerGains\": [30, \"x\", -3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 9, 9, 9, 9, 9]}"),
        QStringLiteral("linux"), current, anyPath);
    QCOMPARE(gains.deckAEqualizerGains.first(), 12.0);
    QCOMPARE(gains.deckAEqualizerGains.at(1), 0.0);
    QCOMPARE(gains.deckAEqualizerGains.at(2), -3.0);
    QCOMPARE(gains.deckAEqualizerGains.at(14), 7.0);
    QCOMPARE(gains.deckAEqualizerGains.size(), 15);
    const FillerSettings index = readFillerPortableSection(
        json("{\"tracks\": [\"/a\", \"/b\", \"/c\"], \"currentIndexByPlatform\": {\"windows\": 0}, \"currentIndex\": 1.5}"),
        QStringLiteral("linux"), FillerSettings{}, anyPath);
    // The section has no index for linux, and the one for windows is not borrowed. The plain 1.5
    // is rounded to 2, still a valid index for three tracks.
    QCOMPARE(index.currentIndex, 2);
  }

  void portableWriterAsJqSeesIt() {
    FillerSettings s;
    // 0.125 is exact in binary, so the percentage is exactly 12.5 and the 13 expected below shows
    // that halves round up.
    s.volume = 0.125;
    s.tracks = {QStringLiteral("/m/1.mp3")};
    s.playlists = {{QStringLiteral("Default"), {}}};
    s.currentIndex = 0;
    const QJsonObject section = writeFillerPortableSection(s, QStringLiteral("linux"));
    // Counts the top-level keys, so adding or removing one in the writer means changing this
    // number.
    QCOMPARE(section.size(), 25);
    QProcess jq;
    // With -e, jq's exit code follows the result: 0 for true, 1 for false or null. Inside the
    // parentheses the pipe binds loosest, so "not" applies to the whole "or" chain and none of the
    // three keys may be present.
    jq.start(QStringLiteral("jq"),
             {QStringLiteral("-e"),
              QStringLiteral(".volumePercent == 13 and .tracksByPlatform.linux == [\"/m/1.mp3\"]"
                             " and .currentIndexByPlatform.linux == 0"
                             " and .playlistsByPlatform.linux.Default == [\"/m/1.mp3\"]"
                             " and (has(\"playlists\") or has(\"unshuffledPlaylists\") or has(\"deckMode\") | not)"
                             " and (.deckAEqualizerGains | length) == 15")});
    jq.write(QJsonDocument(section).toJson());
    // jq reads until its input ends; without this it would keep waiting and the wait below would
    // time out.
    jq.closeWriteChannel();
    QVERIFY(jq.waitForFinished(10000));
    QVERIFY2(jq.exitCode() == 0, jq.readAllStandardError().constData());
  }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include that follows is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(BackgroundMusicSettingsTest)
#include "tst_background_music_settings.moc"
