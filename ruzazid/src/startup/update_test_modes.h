// The update command modes of the start-up: the isolated transport test
// (before any application object), the repair inspection, the isolated
// manual update test and the installation check's extra arguments.
#pragma once

#include <QString>
#include <QStringList>

namespace zarn::qtquick {

// Runs the transport test and writes "Passed=1|0" and the update
// diagnostics line to `reportPath` durably; 0 when passed and written, else 2.
int runUpdateDownloadTest(int argc, char** argv, const QString& reportPath);

// One compact JSON line on standard output; 0 when the interrupted update's data were verified, else 2.
int runUpdateRepairInspection(const QString& value);

// Points this run's settings, data and update client at a private test
// folder; false when the folder is unusable.
bool prepareManualUpdateTest(const QString& value);

// The interface self-run that captures the typography preview into the installation-check folder.
QStringList installationCheckArguments();

}  // namespace zarn::qtquick
