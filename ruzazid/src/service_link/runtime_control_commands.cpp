/*
 * Holds the command names that are advertised and decides what each one means.
 * localControlCommandRoute sends a name to a group, and for the lifecycle and transport groups
 * lifecycleCommandFor and transportCommandFor turn the same name into flags. The functions act on
 * nothing themselves. They share names but no table, so a new command has to be entered in each
 * place that concerns it.
 */
#include "service_link/runtime_control_commands.h"

#include <QHash>

namespace zarn::qtquick {

// Each name here also has an entry in the route table below; one added here alone would be
// advertised and then routed to None.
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

LocalControlRoute localControlCommandRoute(const QString& name) {
  using G = LocalControlGroup;
  // Built on the first call and constant from then on; later calls are plain lookups.
  static const QHash<QString, LocalControlRoute> routes = [] {
    QHash<QString, LocalControlRoute> table;
    // Only diagnostic_snapshot passes true for rows.
    const auto add = [&table](const char* name, G group, bool rows = false) {
      table.insert(QString::fromLatin1(name), LocalControlRoute{group, rows});
    };
    add("state", G::StateQuery);
    add("activity", G::StateQuery);
    add("diagnostic_snapshot", G::StateQuery, true);
    add("singers", G::SingerList);
    add("queue", G::Queue);
    add("playback", G::Playback);
    add("smoke_progress", G::Progress);
    add("playback_liveness", G::Progress);
    add("render_status", G::Progress);
    for (const char* lifecycle : {"checkpoint", "force_checkpoint", "failure_bundle", "quit", "graceful_quit"})
      add(lifecycle, G::Lifecycle);
    for (const char* transport : {"pause", "resume", "stop"}) add(transport, G::Transport);
    for (const char* rotation : {"singer_add", "singer_rename", "singer_delete", "singer_state", "singer_clear_queue",
                                 "singer_move", "queue_activate", "queue_remove", "queue_move", "queue_clear",
                                 "queue_to_singer"})
      add(rotation, G::Rotation);
    return table;
  }();
  // An unknown name gives a default route, group None without rows, and value() adds nothing to
  // the table.
  return routes.value(name);
}

// A name from outside the lifecycle group comes back with valid false, so callers must test that
// before the other flags.
LifecycleCommand lifecycleCommandFor(const QString& name) {
  LifecycleCommand command;
  if (name == QLatin1String("checkpoint") || name == QLatin1String("force_checkpoint")) {
    command.valid = true;
  } else if (name == QLatin1String("failure_bundle")) {
    command.valid = true;
    command.failureBundle = true;
  } else if (name == QLatin1String("quit") || name == QLatin1String("graceful_quit")) {
    // Both quit names also set exitAfterReply, which keeps the closing message deliverable before
    // the exit.
    command.valid = true;
    command.closing = true;
    command.exitAfterReply = true;
    command.message = QStringLiteral("Zarn saved the session and is closing");
  }
  return command;
}

TransportCommand transportCommandFor(const QString& name, const QString& playbackStatus) {
  TransportCommand command;
  // Any status but exactly "playing" counts as not playing, an empty one included.
  const bool playing = playbackStatus == QLatin1String("playing");
  if (name == QLatin1String("pause")) {
    // The values fill valid, togglePlayback and stop by position, so reordering the struct's
    // fields would change their meaning. A pause while "paused" gives true, false, false: still a
    // valid command, but repeating it does not start playback again.
    command = {true, playing, false};
  } else if (name == QLatin1String("resume")) {
    command = {true, !playing, false};
  } else if (name == QLatin1String("stop")) {
    command = {true, false, true};
  }
  return command;
}

}  // namespace zarn::qtquick
