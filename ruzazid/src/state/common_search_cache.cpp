// The operator state's side of the common filename-word cache: the word
// limit, the status line read from the core, and the build requests.
#include <QTimer>

#include <algorithm>

#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/common_cache.h"
#include "zarn/core.h"

namespace zarn::qtquick {

// Each signal ends in changed, except for a finished build that is no longer current.
void ZarnQtQuickOperatorState::connectCommonSearchCache() {
  connect(commonCacheController_, &ZarnCommonCacheController::unavailable, this, [this](const QString& text) {
    status_ = text;
    emit changed();
  });
  connect(commonCacheController_, &ZarnCommonCacheController::finished, this,
          [this](const CommonCacheFinishResult& finish, double elapsedMilliseconds) {
            recordPerformanceSample(QStringLiteral("CommonCache.Build"), elapsedMilliseconds, finish.detail);
            // The timing sample above is kept for an outdated build too, but its message must not
            // replace the status.
            if (!finish.current) return;
            status_ = finish.message;
            refreshDiagnosticsRows();
            emit changed();
          });
  connect(commonCacheController_, &ZarnCommonCacheController::workerBusyChanged, this,
          &ZarnQtQuickOperatorState::changed);
}

QString ZarnQtQuickOperatorState::commonSearchCacheStatus() const {
  zarn_core* const context = core();
  // The order picks the message: a missing core or an empty library is reported before the
  // question of whether a cache was built.
  if (context == nullptr || zarn_core_song_count(context) == 0) return QStringLiteral("No songs to cache");
  if (zarn_core_has_common_cache(context) == 0) return QStringLiteral("Not built");
  return QStringLiteral("Ready: %1/%2 words, %3 refs, %4 hits, %5 misses")
      .arg(zarn_core_common_cache_word_count(context))
      .arg(zarn_core_common_cache_word_limit(context))
      .arg(zarn_core_common_cache_references(context))
      .arg(zarn_core_common_cache_hits(context))
      .arg(zarn_core_common_cache_misses(context));
}

// Hands the controller the library revision, word limit and song count together with the shutdown,
// restore and indexing states as they are at this moment.
void ZarnQtQuickOperatorState::rebuildCommonSearchCache() {
  if (commonCacheController_ == nullptr) return;
  zarn_core* const context = core();
  commonCacheController_->request(context, zarn_core_library_revision(context), commonSearchCacheWordLimit_,
                                  zarn_core_song_count(context), shuttingDown_.load(), restoringEvent_,
                                  mediaIndexing_);
}

// The comparison follows the clamp, so a value above the maximum does nothing when the limit is
// already there. A real change is stored and announced before the rebuild, which reads the new
// limit from the member.
void ZarnQtQuickOperatorState::setCommonSearchCacheWordLimit(int value) {
  const int limit = std::clamp(value, zarn_common_cache_min_words(), zarn_common_cache_max_words());
  if (limit == commonSearchCacheWordLimit_) return;
  commonSearchCacheWordLimit_ = limit;
  saveSettings(false);
  emit changed();
  rebuildCommonSearchCache();
}

}  // namespace zarn::qtquick
