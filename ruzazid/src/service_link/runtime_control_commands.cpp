#include "service_link/runtime_control_commands.h"

namespace zarn::qtquick {

QJsonArray runtimeControlCommandNames() {
  return {"state",
          "checkpoint",
          "pause",
          "resume",
          "stop",
          "quit",
          "singers",
          "queue",
          "playback",
          "activity",
          "diagnostic_snapshot",
          "smoke_progress",
          "force_checkpoint",
          "graceful_quit",
          "render_status",
          "playback_liveness",
          "failure_bundle",
          "singer_add",
          "singer_rename",
          "singer_delete",
          "singer_state",
          "singer_clear_queue",
          "singer_move",
          "queue_activate",
          "queue_remove",
          "queue_move",
          "queue_clear",
          "queue_to_singer"};
}

}  // namespace zarn::qtquick
