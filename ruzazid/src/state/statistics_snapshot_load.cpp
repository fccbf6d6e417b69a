// The saved statistics snapshots, read once at start-up on the Background
// lane. Until the snapshot files land the reading job finds none.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

void ZarnQtQuickOperatorState::loadStatisticsSnapshots() {
  const QString folder = QDir(dataFolder_).filePath(QStringLiteral("statistics"));
  const int limit = statisticsSnapshotLimit_;
  runMediaCheck(
      [folder, limit] {
        Q_UNUSED(folder);
        Q_UNUSED(limit);
        return QVariantMap{{QStringLiteral("snapshots"), QByteArray("[]")}, {QStringLiteral("rows"), QVariantList()}};
      },
      [this](const QVariantMap& result) { applyStatisticsSnapshots(result); }, ZarnMediaWorkQueue::Background);
}

void ZarnQtQuickOperatorState::applyStatisticsSnapshots(const QVariantMap& result) {
  // A refused or failed job carries no snapshots: the list is empty.
  const QJsonDocument document = QJsonDocument::fromJson(result.value(QStringLiteral("snapshots")).toByteArray());
  statisticsSnapshots_ = document.isArray() ? document.array().toVariantList() : QVariantList();
  statisticsSnapshotRows_ = result.value(QStringLiteral("rows")).toList();
  rebuildStatisticsRows();
  emit changed();
}

}  // namespace zarn::qtquick
