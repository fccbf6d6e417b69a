// A whole night on media made by ffmpeg, driven the way the interface and a
// local script drive it: invokables called by name, local control commands
// through the channel's command handler. Queue, history and partners are
// read back through the core; the venue document is read with jq and its
// removal time with Python.
#include <QJsonDocument>
#include <QMetaObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "rotation_operations_probe.h"

namespace {

class NightProbe : public RotationOperationsProbe {
 public:
  using RotationOperationsProbe::RotationOperationsProbe;
  void setToken(const QString& token) { localControlToken_ = token; }
  QJsonObject document() const {
    QJsonObject doc = captureEventSessionDocument();
    doc.insert("removedSingerQueues", selectedVenueRepository().value("removedSingerQueues"));
    return doc;
  }
};

QString run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForStarted(10000)) return QStringLiteral("<not started>");
  process.write(input);
  process.closeWriteChannel();
  process.waitForFinished(30000);
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

}  // namespace

class RotationNightTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  QTemporaryDir media_;
  QStringList paths_;

  template <typename... Args>
  void call(QObject* state, const char* name, Args... args) {
    QVERIFY2(QMetaObject::invokeMethod(state, name, Qt::DirectConnection, args...), name);
  }

 private slots:
  void initTestCase() {
    QVERIFY(home_.prepare());
    QVERIFY(media_.isValid());
    for (int n = 0; n < 6; ++n) {
      const QString path = media_.filePath(QStringLiteral("night%1.mp3").arg(n));
      QProcess ffmpeg;
      ffmpeg.start("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", QString("sine=frequency=%1:duration=1").arg(300 + n * 50),
                              "-y", path});
      QVERIFY(ffmpeg.waitForFinished(30000));
      QCOMPARE(ffmpeg.exitCode(), 0);
      paths_ << path;
    }
  }

  void wholeNight() {
    NightProbe s;
    s.setSafety(true);
    s.selectVenue();
    s.setToken("night-token");
    QList<int> songs;
    for (int n = 0; n < paths_.size(); ++n)
      songs << zarn_core_add_song_file(s.c(), paths_[n].toUtf8().constData(), QByteArray("Song " + QByteArray::number(n)).constData(),
                                       "Tone", "MP3", "");
    QVERIFY(songs.last() > 0);

    // Singers arrive; a script adds one through the channel.
    bool added = false;
    QVERIFY(QMetaObject::invokeMethod(&s, "addSinger", Qt::DirectConnection, Q_RETURN_ARG(bool, added),
                                      Q_ARG(QString, "ann")));
    QVERIFY(added);
    QVERIFY(QMetaObject::invokeMethod(&s, "addSinger", Qt::DirectConnection, Q_RETURN_ARG(bool, added),
                                      Q_ARG(QString, "Ben")));
    int status = 0;
    QJsonObject reply = s.processLocalControlCommand(
        QJsonObject{{"command", "singer_add"}, {"token", "night-token"}, {"parameters", QJsonObject{{"name", "Cy"}}}},
        status);
    QCOMPARE(status, 200);
    QCOMPARE(reply.value("message").toString(), QString("Added singer Cy"));
    // Placed at half the rotation: Ann, Cy, Ben.
    const QList<int> singers = s.singerOrder();
    QCOMPARE(singers.size(), 3);
    const int ann = singers[s.singerIndex(singers[0])];
    const int annIndex = 0;

    // Songs queued, a duet with a guest, a duplicate confirmed.
    call(&s, "queueSongById", Q_ARG(int, songs[0]), Q_ARG(int, annIndex));
    call(&s, "queueSongById", Q_ARG(int, songs[1]), Q_ARG(int, s.singerIndex(singers[1])));
    call(&s, "queueSongById", Q_ARG(int, songs[2]), Q_ARG(int, s.singerIndex(singers[2])));
    call(&s, "queueSongById", Q_ARG(int, songs[3]), Q_ARG(int, annIndex));
    QSignalSpy duplicate(&s, &ZarnQtQuickOperatorState::duplicateQueueConfirmationRequested);
    call(&s, "queueSongById", Q_ARG(int, songs[0]), Q_ARG(int, annIndex));
    QCOMPARE(duplicate.size(), 1);
    call(&s, "confirmDuplicateQueueAction");
    QCOMPARE(s.queueOf(ann).size(), 3);
    const int duet = s.queueOf(ann).at(1);
    bool set = false;
    QVERIFY(QMetaObject::invokeMethod(&s, "setQueuedPerformancePartners", Qt::DirectConnection,
                                      Q_RETURN_ARG(bool, set), Q_ARG(int, duet),
                                      Q_ARG(QVariantList, QVariantList{singers[1]}), Q_ARG(QString, "Guest Gus")));
    QVERIFY(set);

    // The first turn is loaded, played and finished.
    QVERIFY(s.advance());
    QCOMPARE(zarn_core_current_singer_id(s.c()), ann);
    QVERIFY(zarn_core_play(s.c()));
    s.setStarted(true);
    s.refresh();
    QVERIFY(s.completeNow("Playback finished"));
    QCOMPARE(s.historySongs(), QList<int>{songs[0]});
    QCOMPARE(s.singerOrder().last(), ann);

    // Next loads Ben; a script moves Cy up, marks Ben skipped, moves a song.
    call(&s, "nextPerformance");
    QCOMPARE(zarn_core_current_singer_id(s.c()), singers[1]);
    reply = s.processLocalControlCommand(QJsonObject{{"command", "singer_state"},
                                                     {"token", "night-token"},
                                                     {"parameters", QJsonObject{{"index", 2}, {"state", "skipped"}}}},
                                         status);
    QVERIFY(reply.value("message").toString().endsWith("marked skipped"));
    reply = s.processLocalControlCommand(QJsonObject{{"command", "queue_activate"},
                                                     {"token", "night-token"},
                                                     {"parameters", QJsonObject{{"index", 0}}}},
                                         status);
    QCOMPARE(reply.value("message").toString(), QString("Confirm loading queued song"));
    call(&s, "cancelQueueActivation");

    // The duet is loaded at once with Play now; its partners come along.
    call(&s, "playQueueEntryNow", Q_ARG(int, s.indexOfEntry(duet)));
    call(&s, "confirmQueueActivation");
    QCOMPARE(zarn_core_current_song_id(s.c()), songs[3]);
    QCOMPARE(zarn_core_current_partner_id(s.c(), 0), singers[1]);
    QCOMPARE(QString(zarn_core_current_partner_name(s.c(), 1)), QString("Guest Gus"));
    QCOMPARE(s.currentPerformanceSingers(), (QStringList{"Ann", "Cy", "Guest Gus"}));  // title-cased on entry
    s.setStarted(true);
    call(&s, "stopAndMarkPlayed", Q_ARG(int, songs[3]));
    QCOMPARE(s.historySongs(), (QList<int>{songs[0], songs[3]}));
    QCOMPARE(zarn_core_history_partner_id(s.c(), 1, 0), singers[1]);

    // Previous brings the duet back; undo cannot reach past it.
    call(&s, "previousPerformance");
    QCOMPARE(s.status(), QString("Returned to previous performance"));
    QCOMPARE(zarn_core_current_song_id(s.c()), songs[3]);
    QCOMPARE(s.undoCount(), 0);

    // Ann leaves with a queued song and comes back for it.
    const QList<int> annLeft = s.queueOf(ann);
    QVERIFY(!annLeft.isEmpty());
    call(&s, "deleteSinger", Q_ARG(int, s.singerIndex(ann)));
    QCOMPARE(s.status(), QString("Deleted singer"));

    // The venue document as another program reads it.
    QTemporaryDir out;
    const QString file = out.filePath("venue.json");
    QFile document(file);
    QVERIFY(document.open(QIODevice::WriteOnly));
    document.write(QJsonDocument(s.document()).toJson());
    document.close();
    QCOMPARE(run("jq", {"-r", ".removedSingerQueues.ann.name", file}), QString("Ann"));
    QCOMPARE(run("jq", {".removedSingerQueues.ann.queue | length", file}), QString::number(annLeft.size()));
    QCOMPARE(run("jq", {".queue | length", file}), QString::number(zarn_core_queue_count(s.c())));
    const QString removedAt = run("jq", {"-r", ".removedSingerQueues.ann.removedAt", file});
    QCOMPARE(run("python3", {"-c", "import sys, datetime; "
                                   "t = datetime.datetime.fromisoformat(sys.stdin.read().strip().replace('Z', '+00:00')); "
                                   "print(t.utcoffset().total_seconds(), t.microsecond % 1000)"},
                 removedAt.toUtf8()),
             QString("0.0 0"));

    call(&s, "addSingerWithRestore", Q_ARG(QString, "Ann"), Q_ARG(bool, true));
    QCOMPARE(s.status(), QString("Restored %1 queued song%2 for Ann")
                             .arg(annLeft.size())
                             .arg(annLeft.size() == 1 ? QString() : QString("s")));

    // A script clears the queue; undo brings it back.
    const int before = zarn_core_queue_count(s.c());
    reply = s.processLocalControlCommand(QJsonObject{{"command", "queue_clear"}, {"token", "night-token"}}, status);
    QCOMPARE(reply.value("message").toString(), QString("Queue cleared"));
    QCOMPARE(zarn_core_queue_count(s.c()), 0);
    call(&s, "undo");
    QCOMPARE(zarn_core_queue_count(s.c()), before);
    // A wrong token changes nothing.
    reply = s.processLocalControlCommand(QJsonObject{{"command", "queue_clear"}, {"token", "other"}}, status);
    QCOMPARE(status, 403);
    QCOMPARE(zarn_core_queue_count(s.c()), before);
  }
};

QTEST_MAIN(RotationNightTest)
#include "tst_rotation_night.moc"
