/*
 * Turns each switch into its text by passing the enumerator's number to the core, so the
 * enumeration order must match the core's; a switch counts as present only when a whole argument
 * equals its text.
 */
#include "startup/startup_switch.h"

#include "zarn/setting_limits.h"

namespace zarn::qtquick {

// The core holds the one table of these texts.
QString startupSwitchText(StartupSwitch value) {
  return QString::fromUtf8(zarn_startup_option_name(static_cast<uint64_t>(value)));
}

QStringList startupSwitchTexts() {
  QStringList texts;
  for (int index = 0; index < kStartupSwitchCount; ++index)
    texts << startupSwitchText(static_cast<StartupSwitch>(index));
  return texts;
}

bool hasStartupSwitch(const QStringList& arguments, StartupSwitch value) {
  return arguments.contains(startupSwitchText(value), Qt::CaseSensitive);
}

}  // namespace zarn::qtquick
