// The five report and crash-record switches of the operator application.
// Tests are exact and case-sensitive against the working argument list.
#pragma once

#include <QString>
#include <QStringList>

namespace zarn::qtquick {

// In this order the start-up reports list their texts.
enum class StartupSwitch { capabilities, debugging, diagnosticDump, crashDumps, noCrashDumps };
inline constexpr int kStartupSwitchCount = 5;

QString startupSwitchText(StartupSwitch value);
// Every switch text in enumeration order.
QStringList startupSwitchTexts();
bool hasStartupSwitch(const QStringList& arguments, StartupSwitch value);

}  // namespace zarn::qtquick
