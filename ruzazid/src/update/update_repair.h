// What the start-up asks of an interrupted update repair: whether a repair
// record blocks the show, and the per-event lock and checks the repair
// inspection runs under. Main thread; no state of its own.
#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <optional>

#include "zarn/platform/exclusive_lock.h"

class QSettings;

namespace zarn::qtquick {

// True when "update-data-repair.json" is in `dataFolder` (a link counts);
// `message` then says what blocks the show.
bool pendingUpdateRepairMessage(const QString& dataFolder, QString* message);

// The lock "event-recovery.json.lock" of a root that is a real folder
// named by its canonical path; none, with `error`, otherwise or while
// another Zarn process holds it.
std::optional<platform::ExclusiveLock> acquireEventRepairLock(const QString& root, QString* error);

bool verifyInterruptedUpdateData(const QString& root, QString* error);
bool readUpdateTransaction(const QString& root, QJsonObject* transaction, QString* error);
bool verifyRetainedSourceLocations(const QString& previousDataPath, const QMap<QString, QString>& destinations,
                                   QSettings& settings, QString* error);

}  // namespace zarn::qtquick
