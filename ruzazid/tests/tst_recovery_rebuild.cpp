// A saved night rebuilt in a fresh core over a real library: real media
// made by ffmpeg, indexed by zarn-indexer after some files were moved, and
// history entries that name their song by id alone.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

#include "recovery/recovery_rebuild.h"
#include "zarn/core.h"
#include "zarn/history.h"
#include "zarn/rotation.h"

using namespace zarn::recovery;

namespace {

// Checks that a saved event can be rebuilt into a new core from a library index. The setup makes
// three short tones, moves one of them and then runs the indexer, so the index knows just the new
// place while the saved document still gives the old one. Each test first loads the index into a
// throwaway core to learn a song id, writes that id into a document, and hands it to
// prepareRecoveryCandidate. The result map tells success from refusal by its "error" key, and the
// prepared core is then read back entry by entry.
QString coreText(const char* text) { return QString::fromUtf8(text == nullptr ? "" : text); }

// Encodes 0.3 seconds of a sine wave, with the format taken from the file extension. A program
// that fails to start, runs past 30 seconds, crashes or exits with an error code all give false.
bool makeTone(const QString& path) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                          QStringLiteral("lavfi"), QStringLiteral("-i"),
                                          QStringLiteral("sine=frequency=440:duration=0.3"), QStringLiteral("-q:a"),
                                          QStringLiteral("9"), QStringLiteral("-y"), path});
  return ffmpeg.waitForFinished(30000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// Smallest singer entry these documents use. The id is the one that queue and history entries
// refer to as singerId.
QJsonObject singer(int id, const QString& name) {
  return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("state"), QStringLiteral("Ready")}};
}

}  // namespace

// Qt Test runs initTestCase once before the tests, and a skip or failure there keeps the others
// from running. They can therefore count on the media folder and the index being in place, and
// none of them changes either.
class RecoveryRebuildTest : public QObject {
  Q_OBJECT

  QTemporaryDir root_;
  QString media_;
  QString index_;
  // Path of the duo song before the move. Nothing exists there once the setup is done, which is
  // what makes it a stale saved path.
  QString movedFrom_;

 private slots:
  void initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) QSKIP("ffmpeg is not available");
    media_ = QDir(root_.path()).filePath(QStringLiteral("media"));
    index_ = QDir(root_.path()).filePath(QStringLiteral("index"));
    QVERIFY(QDir().mkpath(media_ + QStringLiteral("/moved")));
    for (const char* name : {"Abba - Waterloo.mp3", "Queen - Bohemian Rhapsody.mp3", "Duo - Song.mp3"})
      QVERIFY(makeTone(QDir(media_).filePath(QLatin1String(name))));
    // The night was saved before this file moved into a subfolder.
    movedFrom_ = QDir(media_).filePath(QStringLiteral("Duo - Song.mp3"));
    // The move has to come before the indexer runs, otherwise the index would list the old path
    // and there would be nothing to follow.
    QVERIFY(QFile::rename(movedFrom_, QDir(media_).filePath(QStringLiteral("moved/Duo - Song.mp3"))));
    QProcess indexer;
    indexer.start(QStringLiteral(ZARN_INDEXER_BIN),
                  {QStringLiteral("build"), QStringLiteral("--media-root"), media_, QStringLiteral("--out"), index_});
    QVERIFY(indexer.waitForFinished(60000));
    QVERIFY2(indexer.exitCode() == 0, indexer.readAllStandardError().constData());
  }

  // Queue entries by their saved path, one of them moved since; history
  // by path and by id alone.
  void rebuildsFromTheIndexFollowingMovedFiles() {
    // This core serves just to look up the id, title and artist. The texts are copied into
    // QStrings, so they stay usable after it is freed.
    zarn_core* probe = zarn_core_create();
    QCOMPARE(importIndexTracks(probe, index_), 3);
    const int queenId = zarn_core_find_song_by_path(probe, QFile::encodeName(media_ + QStringLiteral("/Queen - Bohemian Rhapsody.mp3")).constData());
    QVERIFY(queenId > 0);
    const QString queenTitle = coreText(zarn_core_song_title(probe, zarn_core_song_index(probe, queenId)));
    const QString queenArtist = coreText(zarn_core_song_artist(probe, zarn_core_song_index(probe, queenId)));
    zarn_core_free(probe);
    // The tones are made without any artist given, so "Queen" comes from the part of the file name
    // before the hyphen.
    QCOMPARE(queenArtist, QStringLiteral("Queen"));

    // Ann's queue entry has a path that still exists, Bo's has the stale one. The history entry
    // has no path at all, so songId with title and artist is the only way to its song.
    const QJsonObject document{
        {QStringLiteral("schemaVersion"), 2},
        {QStringLiteral("mediaFolder"), media_},
        {QStringLiteral("singers"), QJsonArray{singer(11, QStringLiteral("Ann")), singer(12, QStringLiteral("Bo"))}},
        {QStringLiteral("queue"),
         QJsonArray{QJsonObject{{QStringLiteral("singerId"), 11}, {QStringLiteral("path"), media_ + QStringLiteral("/Abba - Waterloo.mp3")}},
                    QJsonObject{{QStringLiteral("singerId"), 12}, {QStringLiteral("path"), movedFrom_}}}},
        {QStringLiteral("history"),
         QJsonArray{QJsonObject{{QStringLiteral("singerId"), 12}, {QStringLiteral("singer"), QStringLiteral("Bo")},
                                {QStringLiteral("songId"), queenId}, {QStringLiteral("title"), queenTitle},
                                {QStringLiteral("artist"), queenArtist}, {QStringLiteral("playedAt"), 1.7e12}}}},
        {QStringLiteral("current"), QJsonObject()}};
    PreparedRecovery prepared;
    // Stays false throughout, so the preparation is not asked to stop early.
    std::atomic_bool stop{false};
    const QVariantMap result = prepareRecoveryCandidate(document, prepared, index_, {media_}, stop);
    QVERIFY2(!result.contains(QStringLiteral("error")), qPrintable(result.value(QStringLiteral("error")).toString()));
    QVERIFY(prepared.libraryFromIndex);
    // One map entry for each saved singer, 11 and 12, since the new core gives out ids of its own.
    QCOMPARE(prepared.singerIdMap.size(), 2);
    QCOMPARE(prepared.queuedCount, 2);
    QCOMPARE(prepared.historyCount, 1);
    QCOMPARE(zarn_core_song_count(prepared.core), 3);
    // Positions count from 0, so 1 is Bo's entry. It was saved as "Duo - Song.mp3" directly in the
    // media folder and must now point into "moved".
    QCOMPARE(coreText(zarn_core_queue_entry_path(prepared.core, 1)), media_ + QStringLiteral("/moved/Duo - Song.mp3"));
    QCOMPARE(coreText(zarn_core_history_title(prepared.core, 0)), queenTitle);
  }

  // Ids change between library loads: an id whose song no longer has the
  // saved title and artist is not that song, and the restore says so.
  void historyIdCountsOnlyWhenTitleAndArtistAgree_data() {
    // The id is Queen's in each row. Changing the title and the artist one at a time shows that
    // either mismatch alone is enough for a refusal.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<bool>("restored");
    QTest::newRow("agree") << QStringLiteral("Bohemian Rhapsody") << QStringLiteral("Queen") << true;
    QTest::newRow("other title") << QStringLiteral("Waterloo") << QStringLiteral("Queen") << false;
    QTest::newRow("other artist") << QStringLiteral("Bohemian Rhapsody") << QStringLiteral("Abba") << false;
  }

  void historyIdCountsOnlyWhenTitleAndArtistAgree() {
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(bool, restored);
    zarn_core* probe = zarn_core_create();
    QCOMPARE(importIndexTracks(probe, index_), 3);
    const int queenId = zarn_core_find_song_by_path(probe, QFile::encodeName(media_ + QStringLiteral("/Queen - Bohemian Rhapsody.mp3")).constData());
    zarn_core_free(probe);
    // The queue is empty and the singer valid, so the history entry alone decides whether the
    // restore succeeds.
    const QJsonObject document{
        {QStringLiteral("schemaVersion"), 2},
        {QStringLiteral("mediaFolder"), media_},
        {QStringLiteral("singers"), QJsonArray{singer(3, QStringLiteral("Cy"))}},
        {QStringLiteral("queue"), QJsonArray()},
        {QStringLiteral("history"),
         QJsonArray{QJsonObject{{QStringLiteral("singerId"), 3}, {QStringLiteral("singer"), QStringLiteral("Cy")},
                                {QStringLiteral("songId"), queenId}, {QStringLiteral("title"), title},
                                {QStringLiteral("artist"), artist}, {QStringLiteral("playedAt"), 1.7e12}}}},
        {QStringLiteral("current"), QJsonObject()}};
    PreparedRecovery prepared;
    std::atomic_bool stop{false};
    const QVariantMap result = prepareRecoveryCandidate(document, prepared, index_, {media_}, stop);
    // One comparison covers both outcomes: no error where the row expects a restore, an error
    // where it does not.
    QCOMPARE(!result.contains(QStringLiteral("error")), restored);
    // A mismatch refuses the whole restore with this message; the entry is not quietly left out.
    if (!restored)
      QCOMPARE(result.value(QStringLiteral("error")).toString(),
               QStringLiteral("Saved session protected: history could not be restored exactly"));
  }
};

QTEST_GUILESS_MAIN(RecoveryRebuildTest)
#include "tst_recovery_rebuild.moc"
