/*
 * Runs the zarn-indexer child process and turns its line protocol into signals. startRebuild stops
 * an earlier child, resets the per-sweep state and launches a new one; output then flows from
 * onStandardOutput through takeBufferedLines to dispatchLine, which emits progress and pause
 * replies or calls loadUpdatedIndex. That call sets generationPublished_, which sendPauseState
 * reads to stay silent and onProcessFinished reads to tell a finished sweep from a stopped one.
 * loadReadyIndex opens an index already on disk without starting a child.
 */
#include "library/zarn_indexer_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>
#include <limits>

#include "diagnostics/diagnostics_sink.h"
#include "library/index_generation.h"

namespace zarn::qtquick {
namespace {

constexpr qint64 kReadChunk = 16384;
// Sixteen full reads of kReadChunk make up one turn, as 262144 / 16384 = 16.
constexpr qint64 kTurnBudget = 262144;
constexpr qsizetype kPendingLimit = 65536;
constexpr int kStopWaitMilliseconds = 3000;

bool isExecutableFile(const QString& path) {
  const QFileInfo info(path);
  // A folder can carry the execute bit too, so isFile is tested as well.
  return info.isFile() && info.isExecutable();
}

QByteArray trimmedAscii(const QByteArray& line) {
  // Handles CRLF endings: UPDATED followed by a carriage return becomes plain UPDATED. A blank
  // line becomes empty and matches nothing in dispatchLine.
  qsizetype begin = 0;
  qsizetype end = line.size();
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (begin < end && blank(line.at(begin))) ++begin;
  while (end > begin && blank(line.at(end - 1))) --end;
  return line.mid(begin, end - begin);
}

}  // namespace

QString locateIndexerProgram() {
  // A value that names no executable file is passed over without a report, and the search goes on.
  const QString fromEnvironment = QString::fromLocal8Bit(qgetenv("ZARN_INDEXER_BIN")).trimmed();
  if (!fromEnvironment.isEmpty() && isExecutableFile(fromEnvironment)) return fromEnvironment;
  // Only the application's own folder: no walk up its parents, where
  // anyone with write access there could plant a program.
  if (QCoreApplication::instance() != nullptr) {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zarn-indexer"));
    if (isExecutableFile(beside)) return beside;
  }
  return QStandardPaths::findExecutable(QStringLiteral("zarn-indexer"));
}

ZarnIndexerController::ZarnIndexerController(QObject* parent) : QObject(parent), process_(new QProcess(this)) {
  // Error text kept apart from standard output cannot break into the protocol lines.
  process_->setProcessChannelMode(QProcess::SeparateChannels);
  connect(process_, &QProcess::started, this, &ZarnIndexerController::onProcessStarted);
  connect(process_, &QProcess::readyReadStandardOutput, this, &ZarnIndexerController::onStandardOutput);
  connect(process_, &QProcess::readyReadStandardError, this, &ZarnIndexerController::onStandardError);
  connect(process_, &QProcess::errorOccurred, this, &ZarnIndexerController::onProcessError);
  connect(process_, &QProcess::finished, this, &ZarnIndexerController::onProcessFinished);
}

ZarnIndexerController::~ZarnIndexerController() { stop(); }

bool ZarnIndexerController::isRunning() const { return process_->state() != QProcess::NotRunning; }

QString ZarnIndexerController::currentGenerationPath() const {
  if (currentGeneration_.isEmpty()) return {};
  return QDir::cleanPath(QDir(indexRoot_).filePath(currentGeneration_));
}

void ZarnIndexerController::reportUnavailable(const QString& text) {
  // Stored before the signal, so a slot that calls statusText() reads the same text.
  statusText_ = text;
  emit unavailable(statusText_);
}

void ZarnIndexerController::startRebuild(const QStringList& roots, const QString& indexRoot) {
  QStringList cleaned;
  for (const QString& root : roots) {
    if (!root.trimmed().isEmpty()) cleaned.append(QDir::cleanPath(root));
  }
  const QString cleanedIndexRoot = indexRoot.isEmpty() ? QString() : QDir::cleanPath(indexRoot);
  // Tested before stop, so a call with nothing usable leaves a running sweep and its state alone.
  if (cleaned.isEmpty() || cleanedIndexRoot.isEmpty()) return;

  stop();
  roots_ = cleaned;
  indexRoot_ = cleanedIndexRoot;
  currentGeneration_.clear();
  outputBuffer_.clear();
  // The reset to -1 lets percent 0 be traced. A stale generationPublished_ would block the new
  // sweep's pause lines and make a clean exit without an UPDATED line look like success.
  highestTracedPercent_ = -1;
  generationPublished_ = false;

  const QString program = locateIndexerProgram();
  if (program.isEmpty()) {
    reportUnavailable(QStringLiteral("Keel fuzzy index unavailable: zarn-indexer not found"));
    return;
  }
  {
    SessionTraceIoScope trace(QStringLiteral("index.directory.create"));
    const bool created = QDir().mkpath(indexRoot_);
    trace.finish(created ? QStringLiteral("ok") : QStringLiteral("failed"));
    if (!created) {
      reportUnavailable(QStringLiteral("Keel fuzzy index unavailable: cannot create cache directory"));
      return;
    }
  }
  QStringList arguments{QStringLiteral("rebuild"), QStringLiteral("--stdin-control"), QStringLiteral("--out"),
                        indexRoot_};
  // Each root gets its own flag: /a and /b add --media-root /a --media-root /b. The list form
  // needs no quoting for spaces.
  for (const QString& root : roots_) arguments << QStringLiteral("--media-root") << root;
  process_->setProgram(program);
  process_->setArguments(arguments);
  writeSessionTraceEvent(QStringLiteral("index.process.start.request"),
                         {{QStringLiteral("rootCount"), static_cast<int>(roots_.size())}});
  // The start may still fail after this returns, which onProcessError reports. Standard input
  // stays open for the control lines of sendPauseState.
  process_->start(QIODevice::ReadWrite);
  statusText_ = QStringLiteral("Keel fuzzy index starting...");
}

void ZarnIndexerController::stop() {
  if (process_->state() == QProcess::NotRunning) return;
  SessionTraceIoScope trace(QStringLiteral("index.process.stop"));
  // A stop the host asked for reports nothing through the handlers.
  const bool wasBlocked = process_->blockSignals(true);
  process_->terminate();
  if (!process_->waitForFinished(kStopWaitMilliseconds)) {
    writeSessionTraceEvent(QStringLiteral("index.process.stop.escalated"));
    process_->kill();
    process_->waitForFinished(kStopWaitMilliseconds);
  }
  // Read from the process state, because the wait after kill can run out too.
  trace.finish(process_->state() != QProcess::NotRunning ? QStringLiteral("timeout") : QStringLiteral("stopped"));
  // Without this the next child's output and exit would go unheard.
  process_->blockSignals(wasBlocked);
}

void ZarnIndexerController::sendPauseState(bool paused, quint64 requestId) {
  if (process_->state() == QProcess::NotRunning || generationPublished_) return;
  // Request 7 is sent as PAUSE 7, and dispatchLine emits paused(7) when a PAUSED line with that
  // number arrives. A resume carries no number.
  const QByteArray line = paused ? QByteArrayLiteral("PAUSE ") + QByteArray::number(requestId) + '\n'
                                 : QByteArrayLiteral("RESUME\n");
  process_->write(line);
}

bool ZarnIndexerController::loadReadyIndex(const QString& indexRoot) {
  const QString cleaned = indexRoot.isEmpty() ? QString() : QDir::cleanPath(indexRoot);
  if (cleaned.isEmpty()) return false;
  // Root and generation change before the checks below, so after a failed load
  // currentGenerationPath() is empty rather than pointing at the old index.
  indexRoot_ = cleaned;
  currentGeneration_.clear();
  const QString pointer = readIndexPointer(QDir(indexRoot_).filePath(QStringLiteral("current.txt")));
  if (pointer.isEmpty()) return false;
  const QString generation = QDir::cleanPath(QDir(indexRoot_).filePath(pointer));
  if (!QFileInfo::exists(QDir(generation).filePath(QStringLiteral("keys.fst")))) return false;
  // A policy mismatch is the one failure reported here; a missing pointer or keys.fst just returns
  // false.
  if (!indexManifestMatchesPolicy(generation)) {
    reportUnavailable(QStringLiteral("Library cache needs a rebuild for current media policies"));
    return false;
  }
  currentGeneration_ = pointer;
  const QString summary = summarizeIndexManifest(generation);
  statusText_ = summary.isEmpty() ? QStringLiteral("Keel fuzzy index ready") : summary;
  emit updated(statusText_);
  return true;
}

void ZarnIndexerController::loadUpdatedIndex() {
  const QString pointer = readIndexPointer(QDir(indexRoot_).filePath(QStringLiteral("current.txt")));
  if (pointer.isEmpty()) return;
  const QString generation = QDir::cleanPath(QDir(indexRoot_).filePath(pointer));
  if (!QFileInfo::exists(QDir(generation).filePath(QStringLiteral("keys.fst")))) return;
  generationPublished_ = true;
  currentGeneration_ = pointer;
  const QString summary = summarizeIndexManifest(generation);
  statusText_ = summary.isEmpty() ? QStringLiteral("Keel fuzzy index updated!") : summary;
  emit updated(statusText_);
}

void ZarnIndexerController::onProcessStarted() {
  writeSessionTraceEvent(QStringLiteral("index.process.started"), {{QStringLiteral("pid"), process_->processId()}});
}

bool ZarnIndexerController::takeBufferedLines() {
  // The size covers an unfinished line carried over plus the new chunk, which stops a child that
  // sends no newline from growing the buffer without end. Exactly 65536 bytes still pass.
  if (outputBuffer_.size() > kPendingLimit) {
    writeSessionTraceEvent(QStringLiteral("index.protocol.oversized"),
                           {{QStringLiteral("bytes"), static_cast<qint64>(outputBuffer_.size())}});
    outputBuffer_.clear();
    process_->kill();
    reportUnavailable(QStringLiteral("Keel fuzzy index unavailable: oversized helper response"));
    return false;
  }
  qsizetype start = 0;
  for (qsizetype end = outputBuffer_.indexOf('\n'); end >= 0; end = outputBuffer_.indexOf('\n', start)) {
    const QByteArray line = trimmedAscii(outputBuffer_.mid(start, end - start));
    start = end + 1;
    dispatchLine(line);
  }
  // Keeps the unfinished tail: PAUSED, tab, 7, newline, PROG dispatches the first eight bytes,
  // removes nine and leaves PROG for the next chunk.
  outputBuffer_.remove(0, start);
  return true;
}

void ZarnIndexerController::onStandardOutput() {
  rescheduled_ = false;
  qint64 taken = 0;
  while (taken < kTurnBudget && process_->bytesAvailable() > 0) {
    const QByteArray chunk = process_->read(kReadChunk);
    if (chunk.isEmpty()) break;
    taken += chunk.size();
    outputBuffer_.append(chunk);
    if (!takeBufferedLines()) return;
  }
  // A chatty indexer gets the rest on a later turn, so other events are
  // served in between.
  if (process_->bytesAvailable() > 0 && !rescheduled_) {
    rescheduled_ = true;
    // QProcess signals new data, not data left unread, so without this timer the rest could wait
    // until the child writes again.
    QTimer::singleShot(0, this, &ZarnIndexerController::onStandardOutput);
  }
}

void ZarnIndexerController::dispatchLine(const QByteArray& line) {
  if (line.startsWith("UPDATED")) {
    loadUpdatedIndex();
    return;
  }
  if (line.startsWith("PAUSED\t")) {
    bool ok = false;
    // Text that is not a number, or 0, is dropped without a signal.
    const quint64 requestId = line.mid(7).toULongLong(&ok);
    if (ok && requestId != 0) emit paused(requestId);
    return;
  }
  if (line.startsWith("PROGRESS\t")) {
    // Broken JSON gives an empty object, so percent stays -1 and the line is dropped below.
    const QJsonObject object = QJsonDocument::fromJson(line.mid(9)).object();
    const QJsonValue percentValue = object.value(QStringLiteral("percent"));
    int percent = -1;
    if (percentValue.isDouble()) {
      const double number = percentValue.toDouble();
      if (number >= 0.0 && number <= 100.0 && std::floor(number) == number) percent = static_cast<int>(number);
    }
    const auto countOf = [&object](const char* name) {
      const QJsonValue value = object.value(QLatin1String(name));
      const double number = value.toDouble(0.0);
      if (!(number > 0.0)) return quint64{0};
      // The literal rounds to 2 to the power 64 as a double. Casting a value that large would be
      // undefined, so the count saturates instead.
      return number >= 18446744073709551615.0 ? std::numeric_limits<quint64>::max() : static_cast<quint64>(number);
    };
    const QJsonValue statusValue = object.value(QStringLiteral("status"));
    const QString status = statusValue.isString() ? statusValue.toString() : QString();
    // 100 passes the range test above but is refused here, so progress stops at 99 and completion
    // comes through updated.
    if (percent < 0 || percent > 99 || status.isEmpty()) return;
    const quint64 processed = countOf("processed");
    const quint64 total = countOf("total");
    // Percentages 3, 3, 4, 2 trace 3 and 4 but emit progress four times, which caps a sweep at 100
    // traced progress events.
    if (percent > highestTracedPercent_) {
      highestTracedPercent_ = percent;
      writeSessionTraceEvent(QStringLiteral("index.progress"),
                             {{QStringLiteral("percent"), percent},
                              {QStringLiteral("processed"), static_cast<qint64>(processed)},
                              {QStringLiteral("total"), static_cast<qint64>(total)}});
    }
    emit progress(percent, processed, total, status);
    return;
  }
  if (line == "FAILED") {
    writeSessionTraceEvent(QStringLiteral("index.process.failed"));
    reportUnavailable(QStringLiteral("Keel fuzzy index sweep failed"));
  }
}

// Read and thrown away, since QProcess would otherwise hold the text in memory.
void ZarnIndexerController::onStandardError() { process_->readAllStandardError(); }

void ZarnIndexerController::onProcessError(QProcess::ProcessError error) {
  writeSessionTraceEvent(QStringLiteral("index.process.error"), {{QStringLiteral("error"), static_cast<int>(error)}});
  // A failed control write is traced but does not make the index unavailable.
  if (error == QProcess::WriteError) return;
  reportUnavailable(QStringLiteral("Keel fuzzy index unavailable: %1").arg(process_->errorString()));
}

void ZarnIndexerController::onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus) {
  // Whole lines still unread come first: an UPDATED line held back by the
  // turn budget would otherwise end a published sweep as stopped.
  bool withinBound = true;
  // No turn budget applies, as no later turn follows the exit; takeBufferedLines still bounds the
  // buffer.
  while (withinBound && process_->bytesAvailable() > 0) {
    const QByteArray chunk = process_->read(kReadChunk);
    if (chunk.isEmpty()) break;
    outputBuffer_.append(chunk);
    withinBound = takeBufferedLines();
  }
  writeSessionTraceEvent(QStringLiteral("index.process.finished"),
                         {{QStringLiteral("exitCode"), exitCode},
                          {QStringLiteral("exitStatus"), exitStatus == QProcess::NormalExit ? 0 : 1}});
  // All three are needed: a normal exit with code 0 but no generation loaded from an UPDATED line
  // still counts as stopped.
  if (exitStatus == QProcess::NormalExit && exitCode == 0 && generationPublished_) return;
  reportUnavailable(QStringLiteral("Keel fuzzy index stopped"));
}

}  // namespace zarn::qtquick
