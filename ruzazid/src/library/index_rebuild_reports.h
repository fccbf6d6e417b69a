// What the rebuild flow tells the operator and the operator jobs interface:
// the progress line and the index job's result object. Pure functions.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace zarn::qtquick {

// The built-in sentences only while indexing with no status text of the
// indexer's own; otherwise the status text unchanged.
QString formatMediaIndexProgressText(bool indexing, quint64 processed, quint64 total, const QString& statusText);

// {"succeeded", "indexed", "rebuilt", "path"} and the final status as the
// result object of an index job.
QJsonObject buildIndexJobResult(const QVariantMap& details, const QString& message);

}  // namespace zarn::qtquick
