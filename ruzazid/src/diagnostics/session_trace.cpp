/*
 * Numbers and stamps each event, writes it as one JSON line and appends it to this run's file,
 * which is opened and closed for every line. The single trace object is built on first use: it
 * picks the logs folder, removes old traces and chooses the file name, but the file itself appears
 * only with the first line. An empty path means no file is written, while events are still
 * numbered and can go to standard output.
 */
#include "diagnostics/session_trace.h"

#include "diagnostics/diagnostics_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <cstdio>

namespace zarn::qtquick {

namespace {

QString utcStamp(const QDateTime& now, const QString& pattern) { return now.toUTC().toString(pattern); }

// Six earlier runs stay; older traces go with their crash records.
void pruneOldTraces(const QString& folder) {
  // QDir::Time puts the newest first, so the loop starts behind the files to keep: of nine traces,
  // those at positions 6, 7 and 8 are removed.
  const QFileInfoList traces = QDir(folder).entryInfoList({QStringLiteral("session-*.jsonl")},
                                                          QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Time);
  for (qsizetype index = kSessionTraceKeptFiles; index < traces.size(); ++index) {
    const QString path = traces.at(index).absoluteFilePath();
    // The crash record goes only after its trace is gone, so a trace that could not be deleted
    // keeps its companion.
    if (QFile::remove(path)) QFile::remove(path + QStringLiteral(".crash.bin"));
  }
}

// A file that cannot be examined counts as 0 bytes, so the first line of a run never rotates.
qint64 fileSize(const QByteArray& path) {
  struct stat status {};
  return ::lstat(path.constData(), &status) == 0 ? static_cast<qint64>(status.st_size) : 0;
}

void appendLine(const QString& path, const QByteArray& line) {
  const QByteArray native = QFile::encodeName(path);
  // A file of 262000 bytes still takes a line of 144, which fills it to exactly 262144; a line of
  // 145 rotates it first. The earlier rotated file is deleted, so one is kept per run, and if the
  // rename fails the line is dropped rather than letting the file grow.
  if (fileSize(native) + line.size() > kSessionTraceFileLimit) {
    const QByteArray previous = native + ".previous.jsonl";
    ::unlink(previous.constData());
    if (::rename(native.constData(), previous.constData()) != 0) return;
  }
  // O_NOFOLLOW makes the open fail when the path is a symbolic link, and mode 0600 keeps a new
  // file to its owner.
  const int descriptor = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) return;
  qsizetype written = 0;
  // write may take only part of the line, so the loop goes on from what was accepted.
  while (written < line.size()) {
    const ssize_t step = ::write(descriptor, line.constData() + written, static_cast<size_t>(line.size() - written));
    if (step <= 0) break;
    written += step;
  }
  ::close(descriptor);
}

}  // namespace

QString applicationLogsDirectory() {
  QString root = qEnvironmentVariable("ZARN_UI_SMOKE_DATA_ROOT");
  if (root.isEmpty()) root = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  if (root.isEmpty()) return {};
  return QDir(root).filePath(QStringLiteral("logs"));
}

SessionTrace::SessionTrace() {
  clock_.start();
  const QString folder = applicationLogsDirectory();
  if (folder.isEmpty() || !QDir().mkpath(folder)) return;
  pruneOldTraces(folder);
  const QString name = QStringLiteral("session-%1-%2.jsonl")
                           .arg(utcStamp(QDateTime::currentDateTimeUtc(), QStringLiteral("yyyyMMdd-HHmmss-zzz")))
                           .arg(QCoreApplication::applicationPid());
  path_ = QDir(folder).filePath(name);
}

QString SessionTrace::path() const {
  std::lock_guard guard(lock_);
  return path_;
}

void SessionTrace::write(const QString& event, const QJsonObject& details) {
  // Held until the line is appended, so that lines from several threads stand in the file in
  // sequence order.
  std::lock_guard guard(lock_);
  QJsonObject line;
  line.insert(QStringLiteral("details"), details);
  line.insert(QStringLiteral("elapsedMs"), clock_.elapsed());
  line.insert(QStringLiteral("event"), event);
  line.insert(QStringLiteral("sequence"), ++eventCount_);
  line.insert(QStringLiteral("threadId"), static_cast<qint64>(static_cast<quint32>(::gettid())));
  line.insert(QStringLiteral("utc"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
  text.append('\n');
  // The number is already used up here, so a dropped line shows as a gap in the sequence.
  if (text.size() > kSessionTraceLineLimit) return;
  if (qEnvironmentVariableIsSet("ZARN_SESSION_TRACE_STDOUT")) {
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);
  }
  if (qEnvironmentVariableIsSet("ZARN_SESSION_TRACE_STDOUT_ONLY") || path_.isEmpty()) return;
  appendLine(path_, text);
}

SessionTrace& sessionTrace() {
  static SessionTrace trace;
  return trace;
}

void writeSessionTraceEvent(const QString& event, const QJsonObject& details) {
  sessionTrace().write(event, details);
  keepSessionTraceEvent(event, details);
}

QString sessionTracePath() { return sessionTrace().path(); }

}  // namespace zarn::qtquick
