// The session trace on a private data root: numbering and the line
// shape, the line and file limits, rotation, the standard-output switches,
// retention of earlier runs with their crash records, and traced scopes.
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <set>
#include <thread>

#include "diagnostics/io_trace_scope.h"
#include "diagnostics/session_trace.h"

using zarn::qtquick::IoTraceScope;
using zarn::qtquick::kSessionTraceFileLimit;
using zarn::qtquick::kSessionTraceLineLimit;
using zarn::qtquick::SessionTrace;

namespace {

// A file that cannot be opened gives an empty list, so a trace that does not exist yet counts as
// zero lines. The piece after the final newline is dropped: "a\nb\n" splits into "a", "b" and ""
// and comes back as two lines. Check the size before calling first() on the result.
QList<QByteArray> traceLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QList<QByteArray> lines = file.readAll().split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

QJsonObject lineObject(const QByteArray& line) { return QJsonDocument::fromJson(line).object(); }

QJsonObject padding(qsizetype size) { return {{QStringLiteral("pad"), QString(size, QLatin1Char('x'))}}; }

// QVERIFY returns from this helper only, so after a failure here the calling test records the
// failure but keeps running. The filler holds no newline and therefore reads back as a single
// line.
void writeFile(const QString& path, qint64 size) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QVERIFY(file.write(QByteArray(size, 'x')) == size);
}

// Sets the access and modification times together, in whole seconds, so runs that the test must
// tell apart by age need to differ by at least one second.
void setModified(const QString& path, qint64 secondsAgo) {
  const timeval now{static_cast<time_t>(QDateTime::currentSecsSinceEpoch() - secondsAgo), 0};
  const timeval times[2] = {now, now};
  QVERIFY(::utimes(QFile::encodeName(path).constData(), times) == 0);
}

}  // namespace

class SessionTraceTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> root_;
  // Only builds the path. Tests that need the directory before a trace has written anything create
  // it themselves with mkpath.
  QString logs() const { return QDir(root_->path()).filePath(QStringLiteral("logs")); }

 private slots:
  // Runs before each test function. Replacing root_ deletes the previous temporary directory with
  // its traces, and clearing both switches keeps a value set by one test from reaching the next.
  void init() {
    root_ = std::make_unique<QTemporaryDir>();
    qputenv("ZARN_UI_SMOKE_DATA_ROOT", root_->path().toUtf8());
    qunsetenv("ZARN_SESSION_TRACE_STDOUT");
    qunsetenv("ZARN_SESSION_TRACE_STDOUT_ONLY");
  }

  void eventLinesAreNumberedCompactAndSorted() {
    SessionTrace trace;
    QVERIFY(trace.path().startsWith(logs() + QStringLiteral("/session-")));
    QVERIFY(trace.path().endsWith(QStringLiteral("-%1.jsonl").arg(QCoreApplication::applicationPid())));
    // Constructing the trace picks the name but creates no file; the first write does that.
    QVERIFY(!QFile::exists(trace.path()));
    trace.write(QStringLiteral("first"), {{QStringLiteral("zeta"), 1}, {QStringLiteral("alpha"), QStringLiteral("a")}});
    trace.write(QStringLiteral("second"), {});
    const QList<QByteArray> lines = traceLines(trace.path());
    QCOMPARE(lines.size(), 2);
    // The comparison is on raw bytes, because parsing would hide the layout. "zeta" is passed
    // first and yet follows "alpha", since QJsonObject keeps its keys sorted.
    QVERIFY(lines[0].startsWith(R"({"details":{"alpha":"a","zeta":1},"elapsedMs":)"));
    QVERIFY(!lines[0].contains(' '));
    const QJsonObject first = lineObject(lines[0]);
    QCOMPARE(first.keys(), QStringList({"details", "elapsedMs", "event", "sequence", "threadId", "utc"}));
    QCOMPARE(first.value("sequence").toInt(), 1);
    QCOMPARE(first.value("threadId").toInteger(), static_cast<qint64>(::gettid()));
    QVERIFY(first.value("utc").toString().endsWith(QLatin1Char('Z')));
    QCOMPARE(QDateTime::fromString(first.value("utc").toString(), Qt::ISODateWithMs).isValid(), true);
    QCOMPARE(lineObject(lines[1]).value("sequence").toInt(), 2);
    QCOMPARE(lineObject(lines[1]).value("details").toObject(), QJsonObject());
  }

  void overLongLineIsDroppedWhole() {
    SessionTrace trace;
    // Three-digit elapsed times keep every line of the test the same length.
    QTest::qWait(120);
    trace.write(QStringLiteral("probe"), padding(100));
    const qsizetype probeLength = traceLines(trace.path()).first().size() + 1;
    // One more padding character makes the line one byte longer, so the probe gives the fixed
    // overhead, counting the newline that traceLines strips. With a limit of 1000 and a probe of
    // 260 bytes, exact would be 100 + 1000 - 260 = 840.
    const qsizetype exact = 100 + kSessionTraceLineLimit - probeLength;
    trace.write(QStringLiteral("probe"), padding(exact + 1));
    trace.write(QStringLiteral("probe"), padding(exact));
    const QList<QByteArray> lines = traceLines(trace.path());
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[1].size() + 1, kSessionTraceLineLimit);
    // The dropped line still used up number 2, so a gap in the sequence shows that something was
    // lost.
    QCOMPARE(lineObject(lines[1]).value("sequence").toInt(), 3);
  }

  void fullFileRotates() {
    SessionTrace trace;
    QVERIFY(QDir().mkpath(logs()));
    const QString previous = trace.path() + QStringLiteral(".previous.jsonl");
    writeFile(previous, 10);
    writeFile(trace.path(), 262000);
    trace.write(QStringLiteral("rotating"), padding(150));
    // This size is what proves the rotation: the 10-byte predecessor was replaced and the full
    // file moved aside whole. The line count below would also be 1 after a plain append, because
    // the filler has no newline.
    QCOMPARE(QFileInfo(previous).size(), 262000);
    QCOMPARE(traceLines(trace.path()).size(), 1);
    QVERIFY(QFileInfo(trace.path()).size() > 144);
  }

  // The upper edge of the file limit: a line that brings the file to exactly the limit is appended
  // without rotating. The wait keeps the elapsed time at three digits, so the second line is as
  // long as the one measured.
  void lineThatFillsTheFileExactlyIsAppended() {
    SessionTrace trace;
    QTest::qWait(120);
    trace.write(QStringLiteral("probe"), padding(200));
    const qint64 lineLength = QFileInfo(trace.path()).size();
    writeFile(trace.path(), kSessionTraceFileLimit - lineLength);
    trace.write(QStringLiteral("probe"), padding(200));
    QCOMPARE(QFileInfo(trace.path()).size(), kSessionTraceFileLimit);
    QVERIFY(!QFile::exists(trace.path() + QStringLiteral(".previous.jsonl")));
  }

  void standardOutputOnlyWritesNoFile() {
    qputenv("ZARN_SESSION_TRACE_STDOUT_ONLY", "");
    SessionTrace trace;
    trace.write(QStringLiteral("unseen"), {});
    QVERIFY(!QFile::exists(trace.path()));
    qunsetenv("ZARN_SESSION_TRACE_STDOUT_ONLY");
    trace.write(QStringLiteral("seen"), {});
    // The switch is looked up at each write, as the same object reaches the file once the variable
    // is gone. Number 2 shows that the line kept out of the file was counted too.
    QCOMPARE(lineObject(traceLines(trace.path()).first()).value("sequence").toInt(), 2);
  }

  void withoutDataRootNothingIsWritten() {
    QVERIFY(QDir().mkpath(root_->path()));
    // A regular file sits where the log directory should be, so the directory cannot be created.
    // The path is then empty and write has to be harmless; getting to the end of the test is the
    // check.
    QFile blocker(logs());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SessionTrace trace;
    QVERIFY(trace.path().isEmpty());
    trace.write(QStringLiteral("lost"), {});
  }

  void retentionKeepsSixEarlierRunsWithTheirRecords() {
    QVERIFY(QDir().mkpath(logs()));
    QStringList names;
    for (int run = 0; run < 9; ++run) {
      const QString name = QStringLiteral("session-2026010%1-000000-000-1.jsonl").arg(run);
      const QString path = QDir(logs()).filePath(name);
      writeFile(path, 10);
      writeFile(path + QStringLiteral(".crash.bin"), 0);
      // Run 0 is the oldest at 1000 seconds and run 8 the newest at 920, so runs 3 to 8 are the
      // six that stay. The crash records keep their fresh times, which shows that they go with
      // their session file and not by their own age.
      setModified(path, 1000 - run * 10);
      names << name;
    }
    const QString linkName = QStringLiteral("session-link.jsonl");
    QVERIFY(QFile::link(QDir(logs()).filePath(names[0]), QDir(logs()).filePath(linkName)));
    SessionTrace trace;
    for (int run = 0; run < 9; ++run) {
      const QString path = QDir(logs()).filePath(names[run]);
      const bool kept = run >= 3;
      QVERIFY2(QFile::exists(path) == kept, qPrintable(names[run]));
      QCOMPARE(QFile::exists(path + QStringLiteral(".crash.bin")), kept);
    }
    // The link's target, run 0, has been removed by now. QFile::exists follows links and would
    // report false for a dangling one, so the link itself is examined.
    QVERIFY(QFileInfo(QDir(logs()).filePath(linkName)).isSymLink());
  }

  void scopesWriteOneEndWithTheirOwnKeys() {
    qputenv("ZARN_UI_SMOKE_DATA_ROOT", root_->path().toUtf8());
    const QString path = zarn::qtquick::sessionTracePath();
    // The scopes write to the process's own trace and not to a SessionTrace made here, so lines
    // already in that file are counted first and skipped later.
    const qsizetype before = traceLines(path).size();
    quint64 firstId = 0;
    {
      IoTraceScope scope(QStringLiteral("recovery.atomic.write"));
      firstId = scope.id();
      // The caller's "outcome" and "id" clash with the scope's own keys and lose, while "bytes"
      // passes through. The second finish writes nothing, which leaves two lines for this scope.
      scope.finish(QStringLiteral("written"), {{QStringLiteral("outcome"), QStringLiteral("mine")},
                                               {QStringLiteral("id"), 0},
                                               {QStringLiteral("bytes"), 12}});
      scope.finish(QStringLiteral("again"));
    }
    { IoTraceScope unfinished(QStringLiteral("probe.read")); }
    const QList<QByteArray> lines = traceLines(path).mid(before);
    QCOMPARE(lines.size(), 4);
    const QJsonObject begin = lineObject(lines[0]);
    QCOMPARE(begin.value("event").toString(), QStringLiteral("io.begin"));
    QCOMPARE(begin.value("details").toObject(),
             QJsonObject({{"id", static_cast<qint64>(firstId)}, {"operation", "recovery.atomic.write"}}));
    const QJsonObject end = lineObject(lines[1]).value("details").toObject();
    QCOMPARE(lineObject(lines[1]).value("event").toString(), QStringLiteral("io.end"));
    QCOMPARE(end.value("outcome").toString(), QStringLiteral("written"));
    QCOMPARE(end.value("id").toInteger(), static_cast<qint64>(firstId));
    QCOMPARE(end.value("bytes").toInt(), 12);
    QVERIFY(end.contains("durationMs"));
    // A scope destroyed without finish still writes its end line, with the outcome "returned".
    QCOMPARE(lineObject(lines[3]).value("details").toObject().value("outcome").toString(), QStringLiteral("returned"));
  }

  void scopesOnTwoThreadsGetDistinctIds() {
    std::set<quint64> ids;
    std::mutex guard;
    std::vector<std::thread> threads;
    for (int index = 0; index < 8; ++index) {
      threads.emplace_back([&] {
        for (int round = 0; round < 50; ++round) {
          // The scope is built before the lock is taken and destroyed after it is released, so
          // begin and end lines from different threads really compete. The lock protects only the
          // set of ids.
          IoTraceScope scope(QStringLiteral("parallel"));
          std::lock_guard lock(guard);
          ids.insert(scope.id());
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    QCOMPARE(ids.size(), size_t{400});
    // Numbering and lines never interleave under concurrent writers.
    const QList<QByteArray> lines = traceLines(zarn::qtquick::sessionTracePath());
    qint64 last = 0;
    for (const QByteArray& line : lines) {
      const qint64 sequence = lineObject(line).value("sequence").toInteger();
      // A torn line would fail to parse, give sequence 0 and fail here. Only a rise is required,
      // not steps of one, so numbers used up by other lines do no harm.
      QVERIFY(sequence > last);
      last = sequence;
    }
  }
};

QTEST_GUILESS_MAIN(SessionTraceTest)
#include "tst_session_trace.moc"
