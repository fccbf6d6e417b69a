// The command set of the local control channel: the names in the channel's
// advertised order (as scripts see them in the descriptor and the
// capabilities document), and where each name is routed. Pure.
#pragma once

#include <QJsonArray>
#include <QString>

namespace zarn::qtquick {

QJsonArray runtimeControlCommandNames();

enum class LocalControlGroup {
  None,
  StateQuery,  // state, activity, diagnostic_snapshot
  SingerList,
  Queue,
  Playback,
  Progress,  // smoke_progress, playback_liveness, render_status
  Lifecycle,  // checkpoint, force_checkpoint, failure_bundle, quit, graceful_quit
  Transport,  // pause, resume, stop
  Rotation,
};

struct LocalControlRoute {
  LocalControlGroup group = LocalControlGroup::None;
  bool diagnosticsRows = false;  // diagnostic_snapshot only
};

// The route of a cleaned command name; letter case counts.
LocalControlRoute localControlCommandRoute(const QString& name);

struct LifecycleCommand {
  bool valid = false;
  bool closing = false;
  bool failureBundle = false;
  bool exitAfterReply = false;
  QString message;  // the answer after a good save; empty: the recovery status
};

LifecycleCommand lifecycleCommandFor(const QString& name);

struct TransportCommand {
  bool valid = false;
  bool togglePlayback = false;
  bool stop = false;
};

// pause toggles only while playing, resume only while not; stop always.
TransportCommand transportCommandFor(const QString& name, const QString& playbackStatus);

}  // namespace zarn::qtquick
