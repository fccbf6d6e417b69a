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

namespace zarn::qtquick {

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
  QVariantList songs = mediaPreflightSongList();

  mediaPreflightInProgress_ = true;
  mediaPreflightSummary_ = QStringLiteral("Checking media files...");
  status_ = mediaPreflightSummary_;
  emit changed();

  const int rowLimit = static_cast<int>(
      std::min<qint64>(zarn_max_list_entries(), std::numeric_limits<int>::max()));
  const quint64 revision = libraryRevision_;
  std::atomic_bool* closing = &shuttingDown_;
  auto promise = std::make_shared<QPromise<QVariantMap>>();
  promise->start();
  preflightWatcher_->setFuture(promise->future());
  jobPool_.start([promise, songs = std::move(songs), rowLimit, revision, closing] {
    QVariantMap result = preflightLibraryMedia(songs, rowLimit, [closing] { return closing->load(); });
    result.insert(QStringLiteral("libraryRevision"), QVariant::fromValue<quint64>(revision));
    promise->addResult(result);
    promise->finish();
  });
}

QVariantList ZarnQtQuickOperatorState::mediaPreflightSongList() const {
  zarn_core* context = core();
  const int count = zarn_core_song_count(context);
  QVariantList songs;
  songs.reserve(count);
  const auto text = [](const char* value) { return value == nullptr ? QString() : QString::fromUtf8(value); };
  for (int n = 0; n < count; ++n) {
    songs.append(QVariantMap{{QStringLiteral("songId"), zarn_core_song_id(context, n)},
                             {QStringLiteral("title"), text(zarn_core_song_title(context, n))},
                             {QStringLiteral("artist"), text(zarn_core_song_artist(context, n))},
                             {QStringLiteral("path"), text(zarn_core_song_path(context, n))},
                             {QStringLiteral("format"), text(zarn_core_song_format(context, n))},
                             {QStringLiteral("cdgPath"), text(zarn_core_song_cdg_path(context, n))}});
  }
  return songs;
}

void ZarnQtQuickOperatorState::applyMediaPreflightResult(const QVariantMap& result) {
  mediaPreflightInProgress_ = false;
  if (shuttingDown_.load()) return;
  const bool stale = result.value(QStringLiteral("libraryRevision")).value<quint64>() != libraryRevision_ ||
                     mediaIndexing_ || restoringEvent_ || importingSingerSongs_;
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
    reloadLibraryPageForPreflight();
    status_ = mediaPreflightSummary_;
  }
  mediaPreflightIssueCount_ = static_cast<int>(mediaPreflightIssueRows_.size());
  emit changed();
}

void ZarnQtQuickOperatorState::reloadLibraryPageForPreflight() { goToLibraryPage(libraryPage_); }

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
  if (index < 0 || index >= mediaPreflightIssueRows_.size()) return;
  const QString mediaPath = mediaPreflightIssueRows_.at(index).toMap().value(QStringLiteral("mediaPath")).toString();
  if (mediaPath.isEmpty()) return;
  const QFileInfo file(mediaPath);
  openLocalFolder(file.absoluteDir().absolutePath());
  status_ = QStringLiteral("Opened media folder for %1").arg(file.fileName());
  emit changed();
}

}  // namespace zarn::qtquick
