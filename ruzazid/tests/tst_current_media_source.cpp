// The karaoke player's source on real media made by ffmpeg: a song read
// into memory and offered as a read-only buffer, a video without CD+G from
// its file, reloads, preload hits, replaced requests and the failures the
// operator sees.
#include <QBuffer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include "media_fixture_files.h"
#include "transport_probe.h"

using namespace zarn::qtquick;

class MediaSourceProbe : public TransportProbe {
 public:
  bool queueMediaCheckPending() const { return queueMediaCheckPending_; }
  void load(const QString& path) {
    const int song = zarn_core_add_song(core(), path.toUtf8().constData(), "Song", "Band", "");
    const int singer = zarn_core_singer_count(core()) > 0 ? zarn_core_singer_id(core(), 0)
                                                           : zarn_core_add_singer(core(), "Ada");
    const int entry = zarn_core_enqueue_for_singer(core(), song, singer);
    activateQueueEntryNow(entry, singer, song, false, {});
    refreshPublishedState();
  }
  void reload() {
    currentMediaReloadPending_ = true;
    refreshPublishedState();
  }
  QByteArray installedBytes() const {
    auto* buffer = qobject_cast<QBuffer*>(currentMediaDevice());
    return buffer != nullptr ? buffer->data() : QByteArray();
  }
  bool preparing() const { return !pendingMediaPath_.isEmpty(); }
  void loadDeckA(const QString& path, bool rewind) {
    fillerDeckAPath_ = path;
    activateFillerMediaBufferForDeck(true, rewind);
  }
};

class CurrentMediaSourceTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  QTemporaryDir media_;

  QString file(const QString& name) const { return media_.filePath(name); }
  static QByteArray contents(const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  }

 private slots:
  void initTestCase() {
    QVERIFY(home_.prepare());
    if (!fixture::runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-version")})) QSKIP("ffmpeg is not installed");
    QVERIFY(fixture::makeTone(file(QStringLiteral("alpha.mp3")), 2.0));
    QVERIFY(fixture::makeTone(file(QStringLiteral("bravo.wav")), 1.0));
    QVERIFY(fixture::makeTone(file(QStringLiteral("clip.mp4")), 1.0));
    QVERIFY(fixture::makeTone(file(QStringLiteral("big.wav")), 120.0));
    QVERIFY(fixture::writeBytes(file(QStringLiteral("silent.mp3")), {}));
    QVERIFY(fixture::writeBytes(file(QStringLiteral("silent.cdg")), QByteArray(24 * 300, '\0')));
  }
  void init() { home_.forgetSavedEvent(); }

  void songPlaysFromMemory() {
    MediaSourceProbe state;
    QSignalSpy sources(&state, &MediaSourceProbe::currentMediaSourceChanged);
    state.load(file(QStringLiteral("alpha.mp3")));
    QVERIFY(state.preparing());
    QCOMPARE(state.currentMediaDevice(), nullptr);
    QCOMPARE(state.currentMediaUrl(), QUrl());
    QTRY_VERIFY(state.currentMediaDevice() != nullptr);
    QCOMPARE(state.installedBytes(), contents(file(QStringLiteral("alpha.mp3"))));
    QCOMPARE(state.currentMediaUrl(), QUrl::fromLocalFile(file(QStringLiteral("alpha.mp3"))));
    QVERIFY(state.currentMediaDevice()->isReadable() && !state.currentMediaDevice()->isWritable());
    QVERIFY(!state.preparing());
    QVERIFY(state.mediaPreparationError().isEmpty());

    // The same song again: a fresh buffer at its start, and no read.
    QIODevice* first = state.currentMediaDevice();
    first->seek(100);
    QTRY_COMPARE(state.pendingMediaJobs(), 0);
    state.reload();
    QVERIFY(state.currentMediaDevice() != nullptr);
    QVERIFY(state.currentMediaDevice() != first);
    QCOMPARE(state.currentMediaDevice()->pos(), 0);
    // Only the lyric timeline is prepared again (beside the queue's media
    // check that every row rebuild starts); the media is not read.
    QCOMPARE(state.pendingMediaJobs(), 1 + (state.queueMediaCheckPending() ? 1 : 0));
    QVERIFY(!state.preparing());
  }

  // The songs waiting in the queue are read ahead on the Preload lane, so
  // the next one starts from memory without a read of its own.
  void queuedSongsAreReadAhead() {
    MediaSourceProbe state;
    state.addSingerWithSongs(QStringLiteral("Ada"), {file(QStringLiteral("alpha.mp3"))});
    state.addSingerWithSongs(QStringLiteral("Bo"), {file(QStringLiteral("bravo.wav"))});
    QTRY_COMPARE(state.preloadCount(), 2);
    state.playPause();
    QVERIFY(!state.preparing());
    QVERIFY(state.currentMediaDevice() != nullptr);
    QCOMPARE(state.installedBytes(), contents(file(QStringLiteral("alpha.mp3"))));
  }

  void videoWithoutGraphicsPlaysFromItsFile() {
    MediaSourceProbe state;
    state.load(file(QStringLiteral("clip.mp4")));
    QVERIFY(!state.preparing());
    QCOMPARE(state.currentMediaDevice(), nullptr);
    QCOMPARE(state.currentMediaUrl(), QUrl::fromLocalFile(file(QStringLiteral("clip.mp4"))));
  }

  void preloadedSongNeedsNoRead() {
    MediaSourceProbe state;
    const QByteArray bytes = contents(file(QStringLiteral("bravo.wav")));
    state.storePreload(file(QStringLiteral("bravo.wav")), bytes);
    state.load(file(QStringLiteral("bravo.wav")));
    QVERIFY(!state.preparing());
    QVERIFY(state.currentMediaDevice() != nullptr);
    // The cached bytes are installed as they are, not copied.
    QCOMPARE(state.installedBytes().constData(), bytes.constData());
  }

  // The first song's read is still running when the second is loaded; its
  // result arrives first and must never be installed.
  void replacedRequestIsDropped() {
    MediaSourceProbe state;
    QSignalSpy errors(&state, &MediaSourceProbe::mediaPreparationErrorChanged);
    state.load(file(QStringLiteral("big.wav")));
    state.load(file(QStringLiteral("bravo.wav")));
    QTRY_VERIFY(state.currentMediaDevice() != nullptr);
    QCOMPARE(state.installedBytes(), contents(file(QStringLiteral("bravo.wav"))));
    QTRY_COMPARE(state.pendingMediaJobs(), 0);
    QCOMPARE(state.installedBytes(), contents(file(QStringLiteral("bravo.wav"))));
    QCOMPARE(errors.count(), 0);
  }

  void failuresReachTheOperator_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("shown");
    QTest::addRow("empty") << QString() << "Unable to prepare audio";
    QTest::addRow("long") << QString(5000, QLatin1Char('e')) << QString(2048, QLatin1Char('e'));
    QTest::addRow("plain") << "Audio cannot be decoded: bad header" << "Audio cannot be decoded: bad header";
  }
  void failuresReachTheOperator() {
    QFETCH(QString, error);
    QFETCH(QString, shown);
    MediaSourceProbe state;
    state.load(file(QStringLiteral("alpha.mp3")));
    QTRY_VERIFY(state.currentMediaDevice() != nullptr);
    QSignalSpy errors(&state, &MediaSourceProbe::mediaPreparationErrorChanged);
    state.fail(error);
    QCOMPARE(state.mediaPreparationError(), shown);
    QCOMPARE(state.status(), shown);
    QCOMPARE(state.currentMediaDevice(), nullptr);
    QCOMPARE(errors.count(), 1);
  }

  // A CD+G song whose audio cannot be read while Play waits for the
  // opening-silence check: the wait ends with the error, and Play then
  // keeps the error in view instead of starting a song without sound.
  void failedPreparationEndsTheWaitAndBlocksTheStart() {
    MediaSourceProbe state;
    state.setGapKillerEnabled(true);
    state.load(file(QStringLiteral("silent.mp3")));
    if (state.currentCdgPath().isEmpty()) QSKIP("the core did not pair the CD+G file");
    state.playPause();
    QCOMPARE(state.status(), QStringLiteral("Vor Ediduv: checking opening silence\u2026"));
    QVERIFY(state.gapKillerPending());
    QTRY_COMPARE(state.mediaPreparationError(), QStringLiteral("size"));
    QVERIFY(!state.gapKillerPending());
    QCOMPARE(state.status(), QStringLiteral("size"));
    state.playPause();
    QCOMPARE(state.status(), QStringLiteral("size"));
    QCOMPARE(state.coreStatus(), QStringLiteral("stopped"));
    QVERIFY(!state.started());
  }

  // A deck keeps one buffer object and refills it, so its player keeps
  // its device; the same track again only rewinds when asked to.
  void deckBuffers() {
    MediaSourceProbe state;
    QSignalSpy changes(&state, &MediaSourceProbe::fillerMediaSourceChanged);
    state.loadDeckA(file(QStringLiteral("bravo.wav")), false);
    QCOMPARE(state.fillerDeckAMediaDevice(), nullptr);
    QTRY_VERIFY(state.fillerDeckAMediaDevice() != nullptr);
    QIODevice* device = state.fillerDeckAMediaDevice();
    QCOMPARE(qobject_cast<QBuffer*>(device)->data(), contents(file(QStringLiteral("bravo.wav"))));
    QCOMPARE(state.fillerDeckBMediaDevice(), nullptr);

    device->seek(500);
    const int before = changes.count();
    state.loadDeckA(file(QStringLiteral("bravo.wav")), false);
    QCOMPARE(changes.count(), before);
    QCOMPARE(device->pos(), 500);
    state.loadDeckA(file(QStringLiteral("bravo.wav")), true);
    QCOMPARE(device->pos(), 0);
    QCOMPARE(changes.count(), before + 1);

    state.loadDeckA(file(QStringLiteral("alpha.mp3")), false);
    QTRY_VERIFY(state.fillerDeckAMediaDevice() != nullptr);
    QCOMPARE(state.fillerDeckAMediaDevice(), device);  // the same buffer, new bytes
    QCOMPARE(qobject_cast<QBuffer*>(device)->data(), contents(file(QStringLiteral("alpha.mp3"))));
    state.loadDeckA(QString(), false);
    QCOMPARE(state.fillerDeckAMediaDevice(), nullptr);
  }

  void unreadableSongShowsItsReason() {
    MediaSourceProbe state;
    state.load(file(QStringLiteral("silent.mp3")));
    QTRY_COMPARE(state.mediaPreparationError(), QStringLiteral("size"));
    state.playPause();
    QCOMPARE(state.coreStatus(), QStringLiteral("stopped"));
    QCOMPARE(state.status(), QStringLiteral("size"));
  }
};

QTEST_MAIN(CurrentMediaSourceTest)
#include "tst_current_media_source.moc"
