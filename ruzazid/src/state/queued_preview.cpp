// The queued preview: title, singer and CD+G path of the armed song, and a
// still picture of its graphics rendered on the Background lane. A newer
// preview supersedes an outstanding picture; pictures are kept by file
// identity, so a song shown again costs no render.
#include "playback/cdg_frame_publication.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {
namespace {

constexpr int kPreviewFrameCacheEntries = 24;

}  // namespace

void ZarnQtQuickOperatorState::updateQueuedPreview(const QVariantMap& row) {
  const QString title = row.value(QStringLiteral("title")).toString();
  const QString singer = row.value(QStringLiteral("singer")).toString();
  const QString cdgPath = row.value(QStringLiteral("cdgPath")).toString();
  if (title == queuedPreviewTitle_ && singer == queuedPreviewSinger_ && cdgPath == queuedPreviewCdgPath_ &&
      (cdgPath.isEmpty() || !queuedPreviewCdgFrameDataUrl_.isEmpty() || queuedPreviewFramePath_ == cdgPath))
    return;

  if (queuedPreviewCancelFlag_) queuedPreviewCancelFlag_->store(true);
  queuedPreviewCancelFlag_ = std::make_shared<std::atomic_bool>(false);
  queuedPreviewTitle_ = title;
  queuedPreviewSinger_ = singer;
  queuedPreviewCdgPath_ = cdgPath;
  queuedPreviewCdgFrameDataUrl_.clear();
  queuedPreviewFramePath_.clear();
  const quint64 generation = ++queuedPreviewGeneration_;
  // The refresh that hands over the row emits changed when it is done.
  if (cdgPath.isEmpty()) return;

  queuedPreviewFramePath_ = cdgPath;
  const QHash<QString, QString> cached = queuedPreviewFrameCache_;
  runMediaCheck(
      [cdgPath, cached]() -> QVariantMap {
        const QString key = cdgPreviewCacheKey(cdgPath);
        const auto found = cached.constFind(key);
        return {{QStringLiteral("key"), key},
                {QStringLiteral("frame"), found != cached.constEnd() ? *found : cdgPosterDataUrl(cdgPath)}};
      },
      [this, generation, cdgPath](const QVariantMap& result) {
        if (generation != queuedPreviewGeneration_ || cdgPath != queuedPreviewCdgPath_) return;
        queuedPreviewFramePath_.clear();
        queuedPreviewCdgFrameDataUrl_ = result.value(QStringLiteral("frame")).toString();
        if (!queuedPreviewCdgFrameDataUrl_.isEmpty()) {
          const QString key = result.value(QStringLiteral("key")).toString();
          queuedPreviewFrameCache_.insert(key, queuedPreviewCdgFrameDataUrl_);
          queuedPreviewFrameOrder_.removeAll(key);
          queuedPreviewFrameOrder_.append(key);
          while (queuedPreviewFrameOrder_.size() > kPreviewFrameCacheEntries)
            queuedPreviewFrameCache_.remove(queuedPreviewFrameOrder_.takeFirst());
        }
        emit changed();
      },
      ZarnMediaWorkQueue::Background, queuedPreviewCancelFlag_);
}

}  // namespace zarn::qtquick
