// The library's settings keys: the media folder sources, the two start-up
// settings of the media index and the common cache's word limit. Older
// settings without an active list make the primary folder the only active
// source.
#include <QSettings>

#include <algorithm>

#include "library/media_folder_sources.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/common_cache.h"

namespace zarn::qtquick {
namespace {

const QString kMediaFolder = QStringLiteral("library/mediaFolder");
const QString kMediaFolders = QStringLiteral("library/mediaFolders");
const QString kActiveMediaFolders = QStringLiteral("library/activeMediaFolders");
const QString kFullRefresh = QStringLiteral("library/fullRefreshAtStartup");
const QString kSkipStartupIndex = QStringLiteral("library/skipStartupIndex");
const QString kWordLimit = QStringLiteral("library/commonSearchCacheWordLimit");

}  // namespace

void ZarnQtQuickOperatorState::loadLibrarySettings() {
  QSettings settings;
  mediaFolder_ = normalizeMediaFolderPath(settings.value(kMediaFolder).toString());
  mediaFolderSourceList_ = normalizeMediaFolderPaths(settings.value(kMediaFolders).toStringList());
  if (settings.contains(kActiveMediaFolders)) {
    activeMediaFolderList_ = normalizeMediaFolderPaths(settings.value(kActiveMediaFolders).toStringList());
  } else {
    activeMediaFolderList_ = mediaFolder_.isEmpty() ? QStringList() : QStringList{mediaFolder_};
  }
  // Every active folder and the primary one are sources.
  for (const QString& folder : activeMediaFolderList_ + QStringList{mediaFolder_}) {
    if (!folder.isEmpty() && !mediaFolderSourceList_.contains(folder, Qt::CaseSensitive))
      mediaFolderSourceList_.append(folder);
  }
  fullMediaRefreshAtStartup_ = settings.value(kFullRefresh, false).toBool();
  skipStartupMediaIndex_ = settings.value(kSkipStartupIndex, false).toBool();
  bool ok = false;
  const int limit = settings.value(kWordLimit).toInt(&ok);
  commonSearchCacheWordLimit_ =
      ok ? std::clamp(limit, zarn_common_cache_min_words(), zarn_common_cache_max_words())
         : zarn_common_cache_default_words();
}

void ZarnQtQuickOperatorState::saveLibrarySettings(QSettings& settings) const {
  settings.setValue(kMediaFolder, mediaFolder_);
  settings.setValue(kMediaFolders, mediaFolderSourceList_);
  settings.setValue(kActiveMediaFolders, activeMediaFolderList_);
  settings.setValue(kFullRefresh, fullMediaRefreshAtStartup_);
  settings.setValue(kSkipStartupIndex, skipStartupMediaIndex_);
  settings.setValue(kWordLimit, commonSearchCacheWordLimit_);
}

}  // namespace zarn::qtquick
