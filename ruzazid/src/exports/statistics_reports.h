// A statistics summary as CSV, as a plain-text report and as the body lines
// of the statistics PDF. Missing members read as 0 or no rows.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

#include "exports/export_save_file.h"

namespace zarn::qtquick {

QByteArray statisticsCsvBytes(const QJsonObject& summary);
QByteArray statisticsTextBytes(const QJsonObject& summary);
QStringList statisticsSummaryLines(const QJsonObject& summary);

bool writeStatisticsCsv(const ExportDestination& destination, const QJsonObject& summary);
bool writeStatisticsText(const ExportDestination& destination, const QJsonObject& summary);

}  // namespace zarn::qtquick
