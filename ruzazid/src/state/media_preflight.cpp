// The media preflight of the operator state: the whole library copied from
// the core on the GUI thread, checked on the state's own pool, and the
// result kept only while it still matches the library.
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QPromise>

#include <limits>
#include <memory>

#include "library/media_preflight_texts.h"
#include "library/media_validation.h"
#include "platform/local_folder_opener.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/core.h"
#include "zarn/library.h"
#include "zarn/setting_limits.h"
#include "zarn/song_table.h"

namespace zarn::qtquick {
namespace {

// The song entries of the checks, built on the worker from the table the
// interface thread copied in one step.
QVariantList songEntriesOf(const zarn_song_table* table) {
  // The strings are copied out of the row with fromUtf8, so the finished list no longer depends on
  // the table and one row buffer can serve the whole loop.
  const int count = zarn_song_table_count(table);
  QVariantList songs;
  songs.reserve(count);
  ZarnSongTableRow row{};
  for (int n = 0; n < count; ++n) {
    // A row that cannot be read ends the copy, and the entries gathered so far are still returned.
    // The list can therefore be shorter than count, which only sizes the reservation.
    if (!zarn_song_table_row(table, n, &row)) break;
    songs.append(QVariantMap{{QStringLiteral("songId"), row.id},
                             {QStringLiteral("title"), QString::fromUtf8(row.title)},
                             {QStringLiteral("artist"), QString::fromUtf8(row.artist)},
                             {QStringLiteral("path"), QString::fromUtf8(row.path)},
                             {QStringLiteral("format"), QString::fromUtf8(row.format)},
                             {QStringLiteral("cdgPath"), QString::fromUtf8(row.cdgPath)}});
  }
  return songs;
}

}  // namespace

// Shutdown, an event restore, a singer song import or a missing core end the request silently; the
// other refusals leave a status text. Once started, the job works only on what it captured, and
// its result comes back through applyMediaPreflightResult.
void ZarnQtQuickOperatorState::runMediaPreflight() {
  if (shuttingDown_.load() || restoringEvent_ || importingSingerSongs_ || core() == nullptr) return;
  if (mediaIndexing_) {
    status_ = QStringLiteral("Wait for media indexing to finish before running preflight");
    emit changed();
    return;
  }
  if (mediaPreflightInProgress_) {
    status_ = QStringLiteral("Media preflight is already running");
    emit changed();
    return;
  }
  // One copy of the library under one lock; the entries are built on the pool.
  std::shared_ptr<zarn_song_table> table(zarn_core_capture_song_table(core()), &zarn_song_table_free);
  if (!table) {
    status_ = QStringLiteral("Media preflight could not read the library");
    emit changed();
    return;
  }

  // Set before the job starts and cleared only by applyMediaPreflightResult, so a second request
  // in between is turned away.
  mediaPreflightInProgress_ = true;
  mediaPreflightSummary_ = QStringLiteral("Checking media files...");
  status_ = mediaPreflightSummary_;
  emit changed();

  // The minimum is taken in 64 bits before the cast, so a limit of 3000000000 becomes 2147483647
  // instead of overflowing int.
  const int rowLimit = static_cast<int>(
      std::min<qint64>(zarn_max_list_entries(), std::numeric_limits<int>::max()));
  // Taken in the same call as the table copy. It travels with the result, so that
  // applyMediaPreflightResult can tell whether the library has moved on.
  const quint64 revision = libraryRevision_;
  // The worker gets the flag's address, not its value, so it notices a shutdown that begins during
  // the check. The flag has to outlive the job.
  std::atomic_bool* closing = &shuttingDown_;
  // QPromise can only be moved; the shared pointer keeps the job's lambda copyable and the promise
  // alive until the worker finishes it.
  auto promise = std::make_shared<QPromise<QVariantMap>>();
  promise->start();
  preflightWatcher_->setFuture(promise->future());
  jobPool_.start([promise, table = std::move(table), rowLimit, revision, closing] {
    const QVariantList songs = songEntriesOf(table.get());
    QVariantMap result = preflightLibraryMedia(songs, rowLimit, [closing] { return closing->load(); });
    result.insert(QStringLiteral("libraryRevision"), QVariant::fromValue<quint64>(revision));
    promise->addResult(result);
    promise->finish();
  });
}

// The running flag is cleared before the shutdown test, so it is reset on each path. After that
// the result is either taken over whole or dropped whole.
void ZarnQtQuickOperatorState::applyMediaPreflightResult(const QVariantMap& result) {
  mediaPreflightInProgress_ = false;
  if (shuttingDown_.load()) return;
  // A result stamped 7 is stale once libraryRevision_ is 8. Indexing, a restore or an import still
  // under way also makes it stale, even if the number has not changed yet.
  const bool stale = result.value(QStringLiteral("libraryRevision")).value<quint64>() != libraryRevision_ ||
                     mediaIndexing_ || restoringEvent_ || importingSingerSongs_;
  // Emptied on both paths, so mediaPreflightRowState cannot answer from the issues of an earlier
  // run.
  mediaPreflightIssueIndex_.clear();
  if (stale) {
    mediaPreflightIssueRows_.clear();
    mediaPreflightSummary_ = QStringLiteral("Media files not checked");
    status_ = QStringLiteral("Library changed; check media again");
  } else {
    mediaPreflightIssueRows_ = result.value(QStringLiteral("issues")).toList();
    for (const QVariant& row : std::as_const(mediaPreflightIssueRows_)) {
      const QVariantMap map = row.toMap();
      mediaPreflightIssueIndex_.insert(map.value(QStringLiteral("songId")).toInt(),
                                       map.value(QStringLiteral("issue")).toString());
    }
    mediaPreflightSummary_ = mediaPreflightSummaryText(result);
    // The page is reloaded only after the index and the summary are in place, because
    // mediaPreflightRowState reads both.
    reloadLibraryPageForPreflight();
    status_ = mediaPreflightSummary_;
  }
  // Derived from the rows after either branch, so a stale result leaves a count of 0.
  mediaPreflightIssueCount_ = static_cast<int>(mediaPreflightIssueRows_.size());
  emit changed();
}

void ZarnQtQuickOperatorState::reloadLibraryPageForPreflight() { loadLibraryPage(); }

QString ZarnQtQuickOperatorState::mediaPreflightRowState(int songId, const QString& cdgPath) const {
  return mediaPreflightStateText(mediaPreflightInProgress_, mediaPreflightIssueIndex_, songId, cdgPath,
                                 mediaPreflightSummary_);
}

void ZarnQtQuickOperatorState::showMediaPreflightIssues() {
  mediaPreflightIssuesVisible_ = true;
  emit changed();
}

void ZarnQtQuickOperatorState::hideMediaPreflightIssues() {
  mediaPreflightIssuesVisible_ = false;
  emit changed();
}

void ZarnQtQuickOperatorState::revealMediaPreflightIssue(int index) {
  // The index is a position in mediaPreflightIssueRows_, not a song id: with three rows, 0 to 2
  // are valid and anything else is ignored.
  if (index < 0 || index >= mediaPreflightIssueRows_.size()) return;
  const QString mediaPath = mediaPreflightIssueRows_.at(index).toMap().value(QStringLiteral("mediaPath")).toString();
  if (mediaPath.isEmpty()) return;
  // The folder is worked out from the path text alone, so this also serves an issue whose media
  // file is gone: /a/b/c.mp3 opens /a/b and names c.mp3 in the status.
  const QFileInfo file(mediaPath);
  openLocalFolder(file.absoluteDir().absolutePath());
  status_ = QStringLiteral("Opened media folder for %1").arg(file.fileName());
  emit changed();
}

}  // namespace zarn::qtquick
