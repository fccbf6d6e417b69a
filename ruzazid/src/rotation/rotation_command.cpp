/*
 * Translates a local control command into a RotationCommand by looking its name up in a table and
 * then reading its parameters.
 */
#include "rotation/rotation_command.h"

#include <array>

#include "service_link/local_control_channel.h"

namespace zarn::qtquick {

RotationCommand rotationCommandFromLocalControl(const QString& name, const QJsonObject& parameters) {
  // The position in this table plus one is the code, so "singer_state" at position 3 gives 4.
  // Reordering the names would change the codes that the header lists.
  static constexpr std::array<const char*, 11> kNames = {
      "singer_add",  "singer_rename", "singer_delete", "singer_state", "singer_clear_queue", "singer_move",
      "queue_activate", "queue_remove", "queue_move",    "queue_clear",  "queue_to_singer"};
  RotationCommand command;
  for (size_t n = 0; n < kNames.size(); ++n)
    if (name == QLatin1String(kNames[n])) command.code = static_cast<int>(n) + 1;
  if (command.code == 0) return command;
  // These three are read for every known command, needed or not; the last argument is the
  // fallback.
  command.index = integerParameter(parameters, QStringLiteral("index"), -1);
  command.direction = integerParameter(parameters, QStringLiteral("direction"), 0);
  command.singerIndex = integerParameter(parameters, QStringLiteral("singerIndex"), -1);
  if (command.code == 1 || command.code == 2) command.text = parameters.value(QStringLiteral("name")).toString();
  if (command.code == 4) command.text = parameters.value(QStringLiteral("state")).toString();
  return command;
}

}  // namespace zarn::qtquick
