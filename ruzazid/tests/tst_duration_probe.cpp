// The queue-duration probe measured with the audio route's decoder against
// ffprobe's durations of ffmpeg-made media, and its timer steps: the
// watchdog, invalid media, and a timer armed for a probe that has since
// been replaced.
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include "media_fixture_files.h"
#include "operator_state_probe.h"
#include "zarn/core.h"
#include "zarn/rotation.h"

class DurationProbeState : public OperatorStateProbe {
 public:
  // Starts measuring the file as the queue's probe does.
  void probe(const QString& path, const QByteArray& bytes) {
    durationProbePath_ = path;
    durationProbePlayer_->setSourceBytes(bytes);
  }
  void startProbeWithoutMedia(const QString& path) { durationProbePath_ = path; }
  void arm(qint64 floor, int delay) { scheduleDurationProbe(floor, delay); }
  bool measuring() const { return !durationProbePath_.isEmpty(); }
  qint64 durationOf(const QString& path) const { return mediaDurations_.value(path, -1); }
  quint64 generation() const { return durationProbeGeneration_; }
  void rebuild() { rebuildQueueDurations(); }
  // Waiting, being measured or measured (the self-test stores 0 at once).
  bool taken(const QString& path) const {
    return pendingDurationPaths_.contains(path) || durationProbePath_ == path || mediaDurations_.contains(path);
  }
  void setRequestRows(const QVariantList& rows) { remoteQueueRequestRows_ = rows; }
};

class DurationProbeTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  QTemporaryDir media_;

  static QByteArray contents(const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  }

 private slots:
  void initTestCase() {
    QVERIFY(home_.prepare());
    if (!fixture::runTool(QStringLiteral("ffprobe"), {QStringLiteral("-version")})) QSKIP("ffprobe is not installed");
  }

  void measuresWhatFfprobeMeasures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("seconds");
    QTest::addRow("mp3") << "tone.mp3" << 3.2;
    QTest::addRow("wav") << "tone.wav" << 2.5;
    QTest::addRow("mp4") << "clip.mp4" << 1.7;
  }
  void measuresWhatFfprobeMeasures() {
    QFETCH(QString, name);
    QFETCH(double, seconds);
    const QString path = media_.filePath(name);
    QVERIFY(fixture::makeTone(path, seconds));
    const double reference = fixture::probedDurationMs(path);
    QVERIFY(reference > 0);
    DurationProbeState state;
    state.probe(path, contents(path));
    QTRY_VERIFY(!state.measuring());
    QVERIFY2(std::abs(state.durationOf(path) - reference) <= 60,
             qPrintable(QStringLiteral("%1 ms beside ffprobe's %2 ms").arg(state.durationOf(path)).arg(reference)));
    QCOMPARE(state.generation(), quint64(1));
  }

  // Stored as 0, so the file is not measured again.
  void invalidMediaEndsWithoutALength() {
    DurationProbeState state;
    const QString path = media_.filePath(QStringLiteral("noise.mp3"));
    state.probe(path, QByteArray(8192, 'n'));
    QTRY_VERIFY(!state.measuring());
    QCOMPARE(state.durationOf(path), qint64(0));
    QCOMPARE(state.queueEntryDurationText(path), QStringLiteral("--:--"));
    QCOMPARE(state.generation(), quint64(1));
  }

  // The work list is made again exactly when the queue or the pending
  // requests changed: a repeat with nothing changed starts no new round,
  // and each edit of either starts one that holds the new path.
  void workListFollowsQueueAndRequests() {
    DurationProbeState state;
    zarn_core* core = state.core();
    const int first = zarn_core_add_song(core, "/nowhere/first.mp3", "First", "", "MP3");
    const int second = zarn_core_add_song(core, "/nowhere/second.mp3", "Second", "", "MP3");
    const int singer = zarn_core_add_singer(core, "Ada");
    QVERIFY(zarn_core_enqueue_for_singer(core, first, singer) > 0);
    state.rebuild();
    quint64 seen = state.generation();
    QVERIFY(seen > 0);
    QVERIFY(state.taken(QStringLiteral("/nowhere/first.mp3")));
    state.rebuild();
    QCOMPARE(state.generation(), seen);
    QVERIFY(zarn_core_enqueue_for_singer(core, second, singer) > 0);
    state.rebuild();
    QVERIFY(state.generation() > seen);
    seen = state.generation();
    QVERIFY(state.taken(QStringLiteral("/nowhere/second.mp3")));
    const auto request = [](const QString& requestState) {
      return QVariantList{QVariantMap{{QStringLiteral("state"), requestState},
                                      {QStringLiteral("path"), QStringLiteral("/nowhere/request.mp3")}}};
    };
    state.setRequestRows(request(QStringLiteral("pending")));
    state.rebuild();
    QVERIFY(state.generation() > seen);
    seen = state.generation();
    QVERIFY(state.taken(QStringLiteral("/nowhere/request.mp3")));
    state.setRequestRows(request(QStringLiteral("pending")));
    state.rebuild();
    QCOMPARE(state.generation(), seen);
    state.setRequestRows(request(QStringLiteral("declined")));
    state.rebuild();
    QVERIFY(state.generation() > seen);
  }

  // The watchdog gives up with its floor; one armed for a song whose probe
  // was replaced does nothing.
  void timerSteps() {
    DurationProbeState state;
    state.startProbeWithoutMedia(QStringLiteral("/media/a.mp3"));
    state.arm(4200, 20);
    QTRY_VERIFY(!state.measuring());
    QCOMPARE(state.durationOf(QStringLiteral("/media/a.mp3")), qint64(4200));

    state.startProbeWithoutMedia(QStringLiteral("/media/b.mp3"));
    state.arm(1000, 20);
    state.startProbeWithoutMedia(QStringLiteral("/media/c.mp3"));
    QTest::qWait(80);
    QVERIFY(state.measuring());
    QCOMPARE(state.durationOf(QStringLiteral("/media/b.mp3")), qint64(-1));
    QCOMPARE(state.generation(), quint64(1));

    state.arm(0, 0);
    state.arm(0, 0);  // two timers for one probe finish it once
    QTRY_VERIFY(!state.measuring());
    QTest::qWait(20);
    QCOMPARE(state.generation(), quint64(2));
  }
};

QTEST_MAIN(DurationProbeTest)
#include "tst_duration_probe.moc"
