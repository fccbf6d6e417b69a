// One of the eleven rotation edits a local script may ask for, read from a
// local control command.
#pragma once

#include <QJsonObject>
#include <QString>

namespace zarn::qtquick {

struct RotationCommand {
  // 1 singer_add, 2 singer_rename, 3 singer_delete, 4 singer_state,
  // 5 singer_clear_queue, 6 singer_move, 7 queue_activate, 8 queue_remove,
  // 9 queue_move, 10 queue_clear, 11 queue_to_singer; 0 none.
  int code = 0;
  int index = -1;
  int direction = 0;
  int singerIndex = -1;
  // The singer's name or state.
  QString text;
};

// The command of that name with its parameters; code 0 for any other name.
RotationCommand rotationCommandFromLocalControl(const QString& name, const QJsonObject& parameters);

}  // namespace zarn::qtquick
