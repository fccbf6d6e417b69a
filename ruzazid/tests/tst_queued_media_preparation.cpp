// The queue made ready to play and to show, over a real core: the next
// songs read ahead within the shared memory budget (which songs, stale
// completions, retries, cancelled reads), the durations measured from
// memory against ffprobe on media made by ffmpeg and sox, the refusals of
// files that must never be held, and the work list that follows the queue.
#include <QBuffer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "media_fixture_files.h"
#include "playback/bounded_media_read.h"
#include "playback/duration_media_read.h"
#include "playback/queued_preload_choice.h"
#include "diagnostics/session_trace.h"
#include "rotation/clock_time.h"
#include "transport_probe.h"

using namespace zarn::qtquick;

namespace {

constexpr qint64 kReservation = 268435456;

// The session trace's events of one name written since `mark` lines.
QList<QJsonObject> traceEvents(qsizetype mark, const QString& name) {
  QFile file(sessionTracePath());
  QList<QJsonObject> events;
  if (!file.open(QIODevice::ReadOnly)) return events;
  const QList<QByteArray> lines = file.readAll().split('\n');
  for (qsizetype n = mark; n < lines.size(); ++n) {
    const QJsonObject event = QJsonDocument::fromJson(lines[n]).object();
    if (event.value(QStringLiteral("event")).toString() == name)
      events.append(event.value(QStringLiteral("details")).toObject());
  }
  return events;
}

qsizetype traceMark() {
  QFile file(sessionTracePath());
  return file.open(QIODevice::ReadOnly) ? file.readAll().split('\n').size() - 1 : 0;
}

}  // namespace

class PreparationProbe : public TransportProbe {
 public:
  void schedule(const QStringList& paths) { scheduleQueuedMediaPreloads(paths); }
  void complete(const QString& path, const MediaCancelFlag& flag, const QVariantMap& result) {
    completeQueuedPreload(path, flag, result);
  }
  bool reserve() { return reserveMediaPreloadMemory(0); }
  qint64 reserved() const { return preloadReservedTotal_; }
  QStringList inFlight() const { return queuedPreloadJobs_.keys(); }
  MediaCancelFlag jobFlag(const QString& path) const { return queuedPreloadJobs_.value(path); }
  void registerJob(const QString& path, const MediaCancelFlag& flag) { queuedPreloadJobs_.insert(path, flag); }
  void want(const QString& path) {
    queuedPreloadWantedList_.append(path);
    queuedPreloadWanted_.insert(path);
  }
  bool cached(const QString& path) const { return queuedPreloadCache_.contains(path); }
  QByteArray cachedBytes(const QString& path) const { return queuedPreloadCache_.value(path); }
  bool failed(const QString& path) const { return queuedPreloadFailedAt_.contains(path); }
  void holdInPlayer(const QString& path, const QByteArray& bytes) {
    preloadedMediaPath_ = path;
    preloadedMediaBytes_ = bytes;
  }
  bool measured(const QString& path) const { return mediaDurations_.contains(path); }
  qint64 duration(const QString& path) const { return mediaDurations_.value(path, -1); }
  void setDuration(const QString& path, qint64 ms) { mediaDurations_.insert(path, ms); }
  bool probing() const { return !durationProbePath_.isEmpty(); }
  QString probePath() const { return durationProbePath_; }
  void startProbe(const QString& path) {
    durationProbePath_ = path;
    ++durationProbeGeneration_;
  }
  quint64 probeGeneration() const { return durationProbeGeneration_; }
  void applyRead(quint64 generation, const QString& path, const QVariantMap& result) {
    applyDurationMeasureRead(generation, path, result);
  }
  void setRequestRows(const QVariantList& rows) { remoteQueueRequestRows_ = rows; }
  void rebuildDurations() { rebuildQueueDurations(); }
  // A deck whose track is still loading, and a music read in flight for it.
  void loadDeckBWhileReading(const QString& path, const MediaCancelFlag& job, bool registered) {
    fillerDeckBPath_ = path;
    fillerPreloadWanted_.insert(path);
    if (registered) fillerPreloadJobs_.insert(path, job);
    reserveMediaPreloadMemory(1);
  }
  void completeMusic(const QString& path, const MediaCancelFlag& flag, const QVariantMap& result) {
    completeFillerPreload(path, flag, result);
  }
};

class QueuedMediaPreparationTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  QTemporaryDir media_;

  QString file(const QString& name) const { return media_.filePath(name); }
  static bool sox(const QStringList& arguments) { return fixture::runTool(QStringLiteral("sox"), arguments); }
  static bool ffmpeg(const QStringList& arguments) {
    return fixture::runTool(QStringLiteral("ffmpeg"),
                            QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                        QStringLiteral("error"), QStringLiteral("-y")} +
                                arguments);
  }
  static QStringList tone(double seconds) {
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:duration=%1:sample_rate=44100").arg(seconds)};
  }

 private slots:
  void initTestCase() {
    QVERIFY(home_.prepare());
    // These songs are measured, not skipped as fixture data.
    qputenv("ZARN_REAL_MEDIA_SMOKE", "1");
    for (const char* tool : {"ffmpeg", "ffprobe", "sox"})
      if (!fixture::runTool(QLatin1String(tool), {QStringLiteral("--version")}) &&
          !fixture::runTool(QLatin1String(tool), {QStringLiteral("-version")}))
        QSKIP("ffmpeg, ffprobe and sox are needed");
    QVERIFY(ffmpeg(tone(3.4) << file(QStringLiteral("tone.mp3"))));
    QVERIFY(ffmpeg(tone(2.3) << QStringLiteral("-c:a") << QStringLiteral("libvorbis")
                             << file(QStringLiteral("tone.ogg"))));
    QVERIFY(sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), file(QStringLiteral("tone.flac")),
                 QStringLiteral("synth"), QStringLiteral("4.15"), QStringLiteral("sine"), QStringLiteral("330")}));
    QVERIFY(sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"), file(QStringLiteral("tone.wav")),
                 QStringLiteral("synth"), QStringLiteral("1.7"), QStringLiteral("sine"), QStringLiteral("550")}));
    QVERIFY(fixture::runTool(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("300M"),
                                                          file(QStringLiteral("huge.mp3"))}));
    QVERIFY(fixture::writeBytes(file(QStringLiteral("empty.mp3")), {}));
    QVERIFY(fixture::runTool(QStringLiteral("mkfifo"), {file(QStringLiteral("pipe.mp3"))}));
    QVERIFY(QFile::link(file(QStringLiteral("tone.mp3")), file(QStringLiteral("link.mp3"))));
    QVERIFY(fixture::makeTone(file(QStringLiteral("clip.mp4")), 1.0));
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
      QVERIFY(QFile::copy(file(QStringLiteral("tone.mp3")), file(QLatin1String(name))));
  }
  void init() { home_.forgetSavedEvent(); }

  void songsChosenForReadingAhead_data() {
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("chosen");
    QTest::addRow("video, ZIP and UltraStar songs are left out")
        << QStringList{"/m/a.mp4", "/m/b.ZIP", "/m/c.txt", "/m/d.MKV", "/m/e.mp3"} << QStringList{"/m/e.mp3"};
    QTest::addRow("blank and repeated paths") << QStringList{"", "  ", "/m/a.mp3", "/m/a.mp3", "/m/b.flac"}
                                              << QStringList{"/m/a.mp3", "/m/b.flac"};
    QTest::addRow("relative path made absolute")
        << QStringList{"song.mp3"} << QStringList{QDir::current().absoluteFilePath("song.mp3")};
    QStringList twelve;
    for (int n = 0; n < 12; ++n) twelve << QStringLiteral("/m/%1.mp3").arg(n);
    QTest::addRow("twelve songs, ten chosen") << twelve << twelve.mid(0, 10);
  }
  void songsChosenForReadingAhead() {
    QFETCH(QStringList, paths);
    QFETCH(QStringList, chosen);
    const QueuedPreloadChoice choice = selectQueuedPreloadPaths(paths, 10);
    QCOMPARE(choice.list, chosen);
    QCOMPARE(choice.set, QSet<QString>(chosen.cbegin(), chosen.cend()));
  }

  // Every completion gives its 256 MiB back; only the current job of a
  // wanted song stores or records a failure, and only it is traced.
  void staleCompletions_data() {
    QTest::addColumn<QString>("registered");  // own, newer or none
    QTest::addColumn<bool>("raised");
    QTest::addColumn<bool>("wanted");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("failed");
    QTest::addRow("current read") << "own" << false << true << true << true << false;
    QTest::addRow("current refusal") << "own" << false << true << false << false << true;
    QTest::addRow("newer read of the same song") << "newer" << false << true << true << false << false;
    QTest::addRow("no longer in flight") << "none" << false << true << true << false << false;
    QTest::addRow("no longer wanted") << "own" << false << false << true << false << false;
    QTest::addRow("cancelled") << "own" << true << true << true << false << false;
  }
  void staleCompletions() {
    QFETCH(QString, registered);
    QFETCH(bool, raised);
    QFETCH(bool, wanted);
    QFETCH(bool, ok);
    QFETCH(bool, stored);
    QFETCH(bool, failed);
    PreparationProbe state;
    const QString path = QStringLiteral("/media/stale.mp3");
    const auto flag = std::make_shared<std::atomic_bool>(raised);
    const auto newer = std::make_shared<std::atomic_bool>(false);
    QVERIFY(state.reserve());
    QCOMPARE(state.reserved(), kReservation);
    if (registered == QLatin1String("own")) state.registerJob(path, flag);
    if (registered == QLatin1String("newer")) state.registerJob(path, newer);
    if (wanted) state.want(path);
    const QVariantMap result = ok ? QVariantMap{{"ok", true}, {"bytes", QByteArray(64, 'b')}}
                                  : QVariantMap{{"ok", false}, {"reason", "size"}, {"bytes", 0}};
    const qsizetype mark = traceMark();
    state.complete(path, flag, result);
    QCOMPARE(state.reserved(), 0);
    QCOMPARE(state.cached(path), stored);
    QCOMPARE(state.failed(path), failed);
    QCOMPARE(state.jobFlag(path), registered == QLatin1String("newer") ? newer : MediaCancelFlag());
    const QList<QJsonObject> traced = traceEvents(mark, QStringLiteral("media.preload.result"));
    QCOMPARE(traced.size(), stored || failed ? 1 : 0);
    if (!traced.isEmpty()) {
      QCOMPARE(traced.first().value("path").toString(), QStringLiteral("stale.mp3"));
      QCOMPARE(traced.first().value("ok").toBool(), ok);
    }
  }

  // A music read that ends while deck B is still waiting for its track
  // switches the deck to memory; a stale one changes nothing.
  void musicPreloadSwitchesTheDeck_data() {
    QTest::addColumn<bool>("registered");
    QTest::addRow("current read") << true;
    QTest::addRow("stale read") << false;
  }
  void musicPreloadSwitchesTheDeck() {
    QFETCH(bool, registered);
    PreparationProbe state;
    const QString path = file(QStringLiteral("tone.wav"));
    const auto flag = std::make_shared<std::atomic_bool>(false);
    state.loadDeckBWhileReading(path, flag, registered);
    QCOMPARE(state.reserved(), kReservation);
    const QByteArray bytes(2048, 'w');
    state.completeMusic(path, flag, {{"ok", true}, {"bytes", bytes}});
    QCOMPARE(state.reserved(), 0);
    auto* device = qobject_cast<QBuffer*>(state.fillerDeckBMediaDevice());
    QCOMPARE(device != nullptr, registered);
    if (device != nullptr) QCOMPARE(device->data().constData(), bytes.constData());
  }

  // Two reads of 256 MiB fill the karaoke share of the budget: the third
  // song waits until a completion gives memory back.
  void readsWaitForTheBudget() {
    PreparationProbe state;
    const QStringList songs{file(QStringLiteral("a.mp3")), file(QStringLiteral("b.mp3")), file(QStringLiteral("c.mp3"))};
    state.schedule(songs);
    QCOMPARE(state.inFlight().size(), 2);
    QCOMPARE(state.reserved(), 2 * kReservation);
    QTRY_VERIFY(state.cached(songs[0]) && state.cached(songs[1]) && state.cached(songs[2]));
    QTRY_COMPARE(state.reserved(), 0);
    QFile in(songs[2]);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(state.cachedBytes(songs[2]), in.readAll());
  }

  // A song that leaves the wanted list: its read is cancelled (its memory
  // stays reserved until the read ends) and its cached bytes are dropped.
  void songLeavingTheListIsForgotten() {
    PreparationProbe state;
    const QString a = file(QStringLiteral("a.mp3"));
    const QString b = file(QStringLiteral("b.mp3"));
    state.schedule({a});
    QTRY_VERIFY(state.cached(a));
    QTRY_COMPARE(state.reserved(), 0);
    state.schedule({b});
    const MediaCancelFlag reading = state.jobFlag(b);
    QVERIFY(reading);
    QVERIFY(!state.cached(a));
    state.schedule({a});
    QVERIFY(reading->load());
    QVERIFY(!state.inFlight().contains(b));
    QCOMPARE(state.reserved(), 2 * kReservation);
    QTRY_COMPARE(state.reserved(), 0);
    QVERIFY(!state.cached(b));
    QTRY_VERIFY(state.cached(a));
  }

  // The song in the player is cached from the player's bytes, no read.
  void playerBytesNeedNoRead() {
    PreparationProbe state;
    const QString a = file(QStringLiteral("a.mp3"));
    const QByteArray held(4096, 'p');
    state.holdInPlayer(a, held);
    state.schedule({a});
    QVERIFY(state.inFlight().isEmpty());
    QCOMPARE(state.reserved(), 0);
    QCOMPARE(state.cachedBytes(a).constData(), held.constData());
  }

  // A failed song is tried again no sooner than 5 s after it failed.
  void failedSongWaitsFiveSeconds() {
    PreparationProbe state;
    const QString empty = file(QStringLiteral("empty.mp3"));
    state.schedule({empty});
    QTRY_VERIFY(state.failed(empty));
    QTRY_COMPARE(state.reserved(), 0);
    state.advanceClock(4999);
    state.schedule({empty});
    QVERIFY(state.inFlight().isEmpty());
    state.advanceClock(1);
    state.schedule({empty});
    QCOMPARE(state.inFlight(), QStringList{empty});
  }

  // Songs made by ffmpeg and sox are held and measured within 50 ms of
  // ffprobe; files that must never be held are refused with the reason the
  // operator reads, and what cannot be read shows no duration. (A song
  // added through a link is queued under its target, so the link is handed
  // to the read ahead directly: it is never the player's audio.)
  void outsideMaterial_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");  // empty: held in memory
    QTest::addColumn<bool>("measured");
    QTest::addRow("mp3 by ffmpeg") << "tone.mp3" << QString() << true;
    QTest::addRow("ogg by ffmpeg") << "tone.ogg" << QString() << true;
    QTest::addRow("flac by sox") << "tone.flac" << QString() << true;
    QTest::addRow("wav by sox") << "tone.wav" << QString() << true;
    QTest::addRow("300 MiB sparse file") << "huge.mp3" << "size" << false;
    QTest::addRow("empty file") << "empty.mp3" << "size" << false;
    QTest::addRow("fifo") << "pipe.mp3" << "unreadable" << false;
    QTest::addRow("symbolic link") << "link.mp3" << "Audio symlinks are not supported" << false;
  }
  void outsideMaterial() {
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    QFETCH(bool, measured);
    const QString path = file(name);
    PreparationProbe state;
    const qsizetype mark = traceMark();
    const bool link = QFileInfo(path).isSymLink();
    if (link) {
      state.schedule({path});
    } else {
      state.addSingerWithSongs(QStringLiteral("Ada"), {path});
      QTRY_VERIFY_WITH_TIMEOUT(state.measured(path), 15000);
    }
    QTRY_COMPARE(state.reserved(), 0);
    QCOMPARE(state.cached(path), refusal.isEmpty());
    const QList<QJsonObject> results = traceEvents(mark, QStringLiteral("media.preload.result"));
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().value("reason").toString(), refusal);
    if (link) return;
    if (!measured) {
      QCOMPARE(state.duration(path), 0);
      QCOMPARE(state.queueEntryDurationText(path), QStringLiteral("--:--"));
      return;
    }
    const double reference = fixture::probedDurationMs(path);
    QVERIFY(reference > 0);
    QVERIFY2(std::abs(state.duration(path) - reference) <= 50,
             qPrintable(QStringLiteral("%1 ms beside ffprobe's %2 ms").arg(state.duration(path)).arg(reference)));
    QCOMPARE(state.queueEntryDurationText(path), formatQueuedDuration(state.duration(path)));
    QCOMPARE(state.rotationQueueDurationSeconds(), static_cast<double>(state.duration(path)) / 1000.0);
  }

  // A writer appends the whole time: neither the read ahead nor the
  // measuring read accepts a file that is not the one it opened.
  void fileGrownWhileReadIsRefused() {
    const QString path = file(QStringLiteral("growing.mp3"));
    QVERIFY(fixture::writeBytes(path, QByteArray(64 * 1024 * 1024, 'g')));
    fixture::GrowingFile writer(path);
    const auto flag = std::make_shared<std::atomic_bool>(false);
    const QVariantMap preload = readPlaybackAudioFile(path, kPlaybackMediaByteLimit, flag);
    const QVariantMap measure = readMediaForDuration(path, flag);
    PreparationProbe state;
    state.addSingerWithSongs(QStringLiteral("Ada"), {path});
    QTRY_VERIFY_WITH_TIMEOUT(state.measured(path), 15000);
    QTRY_COMPARE(state.reserved(), 0);
    writer.stop();
    QCOMPARE(preload.value("reason").toString(), QStringLiteral("changed"));
    QCOMPARE(measure.value("reason").toString(), QStringLiteral("changed"));
    QVERIFY(state.failed(path));
    QCOMPARE(state.duration(path), 0);
  }

  // The work list is rebuilt only when the queue or the pending guest
  // requests change, and a song measured once is not measured again.
  void workListFollowsTheQueue() {
    PreparationProbe state;
    const QString a = file(QStringLiteral("a.mp3"));
    const QString wav = file(QStringLiteral("tone.wav"));
    const int singer = state.addSingerWithSongs(QStringLiteral("Ada"), {a});
    QTRY_VERIFY_WITH_TIMEOUT(state.measured(a), 15000);
    const quint64 generation = state.probeGeneration();
    qsizetype mark = traceMark();
    state.refresh();
    QCOMPARE(state.probeGeneration(), generation);
    QVERIFY(traceEvents(mark, QStringLiteral("duration.queue")).isEmpty());

    // A second entry of the same song and a guest request waiting.
    const int song = zarn_core_find_song_by_path(state.core(), a.toUtf8().constData());
    zarn_core_enqueue_for_singer(state.core(), song, singer);
    state.setRequestRows({QVariantMap{{"state", "pending"}, {"path", wav}},
                          QVariantMap{{"state", "denied"}, {"path", file(QStringLiteral("b.mp3"))}}});
    mark = traceMark();
    state.refresh();
    QTRY_VERIFY_WITH_TIMEOUT(state.measured(wav), 15000);
    QTRY_VERIFY(!state.probing());
    QCOMPARE(traceEvents(mark, QStringLiteral("duration.queue")).size(), 1);
    const QList<QJsonObject> begun = traceEvents(mark, QStringLiteral("duration.begin"));
    QCOMPARE(begun.size(), 1);
    QCOMPARE(begun.first().value("extension").toString(), QStringLiteral("wav"));
    QVERIFY(!state.measured(file(QStringLiteral("b.mp3"))));
    QVERIFY(state.duration(wav) > 0);
    // Two entries of one song count twice in the queue's total.
    QCOMPARE(state.rotationQueueDurationSeconds(), 2.0 * static_cast<double>(state.duration(a)) / 1000.0);
  }

  // Fixture data of the interface self-test is never read: every song gets
  // 0 at once.
  void fixtureDataIsNotMeasured() {
    qunsetenv("ZARN_REAL_MEDIA_SMOKE");
    PreparationProbe state;
    const QString a = file(QStringLiteral("a.mp3"));
    state.addSingerWithSongs(QStringLiteral("Ada"), {a});
    qputenv("ZARN_REAL_MEDIA_SMOKE", "1");
    QCOMPARE(state.duration(a), 0);
    QVERIFY(!state.probing());
  }

  // Only the read of the probe now running is given to the player; a read
  // that failed ends the probe with 0.
  void staleMeasuringReads_data() {
    QTest::addColumn<bool>("sameGeneration");
    QTest::addColumn<bool>("samePath");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("stored");  // -1: nothing stored, the probe runs on
    QTest::addRow("an older probe's read") << false << true << true << qint64(-1);
    QTest::addRow("another song's read") << true << false << true << qint64(-1);
    QTest::addRow("refused read") << true << true << false << qint64(0);
    QTest::addRow("current read") << true << true << true << qint64(1);
  }
  void staleMeasuringReads() {
    QFETCH(bool, sameGeneration);
    QFETCH(bool, samePath);
    QFETCH(bool, ok);
    QFETCH(qint64, stored);
    PreparationProbe state;
    const QString path = file(QStringLiteral("tone.flac"));
    state.startProbe(path);
    const quint64 generation = state.probeGeneration();
    QVariantMap result{{"ok", false}, {"reason", "unreadable"}};
    if (ok) {
      result = readMediaForDuration(path, std::make_shared<std::atomic_bool>(false));
      QVERIFY(result.value("ok").toBool());
    }
    state.applyRead(sameGeneration ? generation : generation - 1, samePath ? path : file(QStringLiteral("a.mp3")),
                    result);
    if (stored < 0) {
      QTest::qWait(50);
      QVERIFY(state.probing());
      QVERIFY(!state.measured(path));
      return;
    }
    QTRY_VERIFY(!state.probing());
    if (stored == 0) {
      QCOMPARE(state.duration(path), 0);
    } else {
      QVERIFY(std::abs(state.duration(path) - fixture::probedDurationMs(path)) <= 50);
    }
  }

  void durationTexts_data() {
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<QString>("text");
    QTest::addRow("unknown") << qint64(0) << "--:--";
    QTest::addRow("negative") << qint64(-20) << "--:--";
    QTest::addRow("half a second") << qint64(499) << "0:00";
    QTest::addRow("rounds down") << qint64(59499) << "0:59";
    QTest::addRow("rounds up") << qint64(59500) << "1:00";
    QTest::addRow("just under an hour") << qint64(3599499) << "59:59";
    QTest::addRow("an hour") << qint64(3599500) << "1:00:00";
    QTest::addRow("ten hours") << qint64(36061000) << "10:01:01";
  }
  void durationTexts() {
    QFETCH(qint64, milliseconds);
    QFETCH(QString, text);
    QCOMPARE(formatQueuedDuration(milliseconds), text);
  }
};

QTEST_MAIN(QueuedMediaPreparationTest)
#include "tst_queued_media_preparation.moc"
