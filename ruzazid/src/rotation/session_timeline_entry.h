// One undo or redo step of the show as the operator sees it.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

#include "music/soundboard_edit_state.h"
#include "rotation/rotation_snapshot.h"

namespace zarn::qtquick {

// The core's operator history keeps at most this many steps; the undo and
// redo lists together never hold more, so no entry outlives its step.
inline constexpr int kSessionTimelineCapacity = 512;

struct SessionTimelineEntry {
  QString label;
  // The action left exactly one new step in the core's operator history.
  bool coreStep = false;
  RotationSnapshot before;
  RotationSnapshot after;
  // The soundboard's cart sets before and after a cart edit; such an entry
  // is undone without the core. The serial names the edit to a late video
  // title, which then updates the after-state.
  std::optional<SoundboardEditPair> cartEdit;
  quint64 cartSerial = 0;
};

using SessionTimelineList = QList<SessionTimelineEntry>;

}  // namespace zarn::qtquick
