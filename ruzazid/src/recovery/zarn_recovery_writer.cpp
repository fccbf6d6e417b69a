#include "recovery/zarn_recovery_writer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <exception>
#include <system_error>
#include <thread>

#include "recovery/event_document_writer.h"
#include "recovery/recovery_files.h"
#include "recovery/restore_points.h"
#include "zarn/platform/native_path.h"
#include "zarn/platform/path_status.h"
#include "zarn/snapshot.h"

namespace {

const QString kNewerSchema = QStringLiteral("Saved event uses a newer recovery schema and is protected");

QJsonObject parseObject(const QByteArray& bytes) {
  if (bytes.isEmpty()) return {};
  const QJsonDocument document = QJsonDocument::fromJson(bytes);
  return document.isObject() ? document.object() : QJsonObject();
}

std::optional<zarn::platform::FileStamp> stampOf(const QString& path) {
  const QByteArray utf8 = path.toUtf8();
  auto native = zarn::platform::nativePathFromUtf8(std::string_view(utf8.constData(), utf8.size()));
  if (!native.ok()) return std::nullopt;
  const zarn::platform::PathStatus status = zarn::platform::pathStatusNoFollow(native.value());
  if (status.kind != zarn::platform::PathStatus::RegularFile) return std::nullopt;
  return status.stamp;
}

bool isNewerRecoverySchema(const QJsonObject& document, ZarnRecoveryWriter::Result& result) {
  if (zarn::recovery::documentSchemaVersion(document) <= zarn::recovery::kEventSchemaVersion) return false;
  result.message = kNewerSchema;
  result.protectedEvent = true;
  return true;
}

// `work` on a thread of its own, joined when the result goes; on the
// calling thread when it is not `worthAThread` or no thread is to be had.
template <typename Work>
std::jthread besideOrNow(bool worthAThread, Work work) {
  if (worthAThread) {
    try {
      return std::jthread(work);
    } catch (const std::system_error&) {
    }
  }
  work();
  return {};
}

// A night this big takes milliseconds to encode, time the backup and the
// flush can use; a smaller one is done before a new thread would even run
// on a busy machine.
constexpr quint64 kEntriesWorthAThread = 4096;

}  // namespace

ZarnRecoveryWriter::ZarnRecoveryWriter(const QString& primaryPath, const QString& backupPath,
                                       ResultCallback onResult)
    : primaryPath_(primaryPath), backupPath_(backupPath), onResult_(std::move(onResult)) {
  if (!QDir().mkpath(QFileInfo(primaryPath_).absolutePath())) {
    lockError_ = QStringLiteral("Could not create the event recovery folder");
    return;
  }
  // flock: a lock left by a process that is gone is free again, whatever
  // the file's age; the descriptor is close-on-exec, so children never
  // hold it.
  const QByteArray lockPath = (primaryPath_ + QStringLiteral(".lock")).toUtf8();
  auto path = zarn::platform::nativePathFromUtf8(std::string_view(lockPath.constData(), lockPath.size()));
  auto lock = path.ok() ? zarn::platform::ExclusiveLock::tryAcquire(path.value())
                        : zarn::platform::Result<zarn::platform::ExclusiveLock>(path.error());
  if (!lock.ok()) {
    lockError_ = lock.error().refusal() == zarn::platform::Refusal::Busy
                     ? QStringLiteral("Another Zarn process owns this event; close it before editing or saving")
                     : QStringLiteral("Could not lock event recovery; the event is protected from writes");
    return;
  }
  lock_.emplace(std::move(lock).value());
  ownsLock_ = true;
  // A writer killed mid-write leaves its staging behind; with the lock held
  // no one else can be using it.
  for (const QString& path : {primaryPath_, backupPath_}) {
    const QFileInfo temporary(path + QStringLiteral(".tmp"));
    if (temporary.isFile() && !temporary.isSymLink()) zarn::recovery::removeRecoveryFile(temporary.filePath());
  }
  zarn::recovery::removeRestorePointStaging(primaryPath_);
  thread_ = std::thread([this] { run(); });
}

ZarnRecoveryWriter::~ZarnRecoveryWriter() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    stop_ = true;
  }
  work_.notify_one();
  if (thread_.joinable()) thread_.join();
}

quint64 ZarnRecoveryWriter::submitEvent(const EventInput& input, bool automatic) {
  quint64 sequence = 0;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!ownsLock_ || stop_) return 0;
    sequence = ++counter_;
    // An older submission not yet written is dropped unreported.
    pending_ = Pending{input, sequence, automatic};
  }
  work_.notify_one();
  return sequence;
}

ZarnRecoveryWriter::Result ZarnRecoveryWriter::waitForLastResult() {
  if (!ownsLock_) {
    Result failure;
    failure.protectedEvent = true;
    failure.message = lockError_;
    return failure;
  }
  std::unique_lock<std::mutex> guard(mutex_);
  done_.wait(guard, [this] { return !busy_ && !pending_.has_value(); });
  return lastResult_;
}

void ZarnRecoveryWriter::run() {
  for (;;) {
    Pending job;
    {
      std::unique_lock<std::mutex> guard(mutex_);
      work_.wait(guard, [this] { return stop_ || pending_.has_value(); });
      if (!pending_.has_value()) return;
      job = std::move(*pending_);
      pending_.reset();
      busy_ = true;
    }
    Result result;
    try {
      result = writeSnapshot(job);
    } catch (const std::exception&) {
      result = Result{job.sequence, false, job.automatic, false, 0, 0, 0.0,
                      QStringLiteral("Recovery writer could not allocate or encode this snapshot")};
    } catch (...) {
      result = Result{job.sequence, false, job.automatic, false, 0, 0, 0.0,
                      QStringLiteral("Recovery writer failed unexpectedly")};
    }
    try {
      if (onResult_) onResult_(result);
    } catch (...) {
    }
    {
      std::lock_guard<std::mutex> guard(mutex_);
      lastResult_ = result;
      busy_ = false;
    }
    done_.notify_all();
    // The snapshot is released after the result is out: freeing a big night
    // takes milliseconds nobody needs to wait for.
    job.input = EventInput();
  }
}

// The backup, made while the new document is still being encoded: the old
// primary gets a second name (one this writer synced itself) or is copied,
// when valid; else a valid backup stays, and with neither the new bytes go
// there first.
struct ZarnRecoveryWriter::BackupStep {
  enum Outcome { Kept, NeedsNewBytes, Failed, Protected };
  Outcome outcome = Kept;
  QString message;
};

ZarnRecoveryWriter::BackupStep ZarnRecoveryWriter::keepBackup(bool ownPrimary) const {
  using namespace zarn::recovery;
  BackupStep step;
  Result refusal;
  if (ownPrimary) {
    if (!linkRecoveryFileAtomically(primaryPath_, backupPath_) &&
        !writeRecoveryFileAtomically(backupPath_, lastWritten_, &step.message))
      step.outcome = BackupStep::Failed;
    return step;
  }
  const QByteArray previousBytes = readRecoveryFile(primaryPath_);
  const QJsonObject previous = parseObject(previousBytes);
  if (isNewerRecoverySchema(previous, refusal)) return {BackupStep::Protected, refusal.message};
  if (!previous.isEmpty() && validateEventSnapshot(previous)) {
    if (!writeRecoveryFileAtomically(backupPath_, previousBytes, &step.message)) step.outcome = BackupStep::Failed;
    return step;
  }
  const QJsonObject backup = parseObject(readRecoveryFile(backupPath_));
  if (isNewerRecoverySchema(backup, refusal)) return {BackupStep::Protected, refusal.message};
  if (backup.isEmpty() || !validateEventSnapshot(backup)) step.outcome = BackupStep::NeedsNewBytes;
  return step;
}

ZarnRecoveryWriter::Result ZarnRecoveryWriter::writeSnapshot(const Pending& pending) {
  using namespace zarn::recovery;
  QElapsedTimer timer;
  timer.start();
  Result result;
  result.sequence = pending.sequence;
  result.automatic = pending.automatic;
  const auto finish = [&] {
    result.milliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    return result;
  };

  // The primary this writer wrote last, untouched since, needs no second
  // look; anything else on disk is read and checked. Either way the backup
  // is made beside the encoding and the check (the primary's temporary
  // filling meanwhile), and is durable before that temporary is flushed,
  // let alone renamed.
  const std::optional<zarn::platform::FileStamp> stamp = stampOf(primaryPath_);
  const bool ownPrimary = lastWrittenStamp_.has_value() && stamp == lastWrittenStamp_;
  const zarn_event_snapshot* snapshot = pending.input.snapshot.get();
  const bool big = zarn_event_snapshot_singer_count(snapshot) + zarn_event_snapshot_queue_count(snapshot) +
                       zarn_event_snapshot_history_count(snapshot) >=
                   kEntriesWorthAThread;
  BackupStep backup;
  EncodedEvent encoded;
  StreamedRecoveryFile primary(primaryPath_);
  bool valid = false;
  {
    const std::jthread backupThread = besideOrNow(big, [&] {
      try {
        backup = keepBackup(ownPrimary);
      } catch (...) {
        backup = {BackupStep::Failed, QStringLiteral("Recovery writer could not keep the backup")};
      }
    });
    encoded = encodeEventDocument(pending.input, [&](const char* data, size_t size) { primary.append(data, size); });
    valid = !encoded.bytes.isEmpty() && checkEventSummaries(encoded.summaries);
  }
  result.singers = encoded.singers;
  result.queue = encoded.queue;
  if (!valid) {
    result.message = QStringLiteral("Event recovery snapshot did not validate");
    return finish();
  }
  const QByteArray bytes = std::move(encoded.bytes);
  if (bytes.size() > kMaxEventSnapshotBytes) {
    result.message = QStringLiteral("Event recovery snapshot is too large");
    return finish();
  }
  if (backup.outcome == BackupStep::Protected) {
    result.protectedEvent = true;
    result.message = backup.message;
    return finish();
  }
  if (backup.outcome == BackupStep::Failed) {
    result.message = backup.message;
    return finish();
  }
  lastWrittenStamp_.reset();
  lastWritten_.clear();
  if (backup.outcome == BackupStep::NeedsNewBytes && !writeRecoveryFileAtomically(backupPath_, bytes, &result.message))
    return finish();

  // A temporary that could not be opened or written is tried once more the
  // plain way, which tells why it fails.
  result.ok = primary.ok() ? primary.commit(bytes, &result.message)
                           : writeRecoveryFileAtomically(primaryPath_, bytes, &result.message);
  if (result.ok) {
    lastWrittenStamp_ = stampOf(primaryPath_);
    if (lastWrittenStamp_) lastWritten_ = bytes;
  }
  if (result.ok && (encoded.singers > 0 || encoded.queue > 0 || encoded.history > 0 || encoded.hasCurrent))
    writeRestorePoints(primaryPath_, bytes, QDate::currentDate(), &knownRestorePoints_);
  return finish();
}
