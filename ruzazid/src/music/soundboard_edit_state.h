// One snapshot of the whole soundboard, as an undoable cart edit changes
// it: every set with the current set's working copy and a pending second
// set folded in, the current set, and the carts of a new unsaved set.
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace zarn::qtquick {

struct SoundboardEditState {
  QStringList setNames;
  QList<QStringList> clipNames;
  QList<QStringList> clipPaths;
  int setIndex = 0;  // -1: a new set not saved yet
  QStringList newSetClips;
  QStringList newSetPaths;

  bool operator==(const SoundboardEditState&) const = default;
};

struct SoundboardEditPair {
  SoundboardEditState before;
  SoundboardEditState after;
};

}  // namespace zarn::qtquick

Q_DECLARE_METATYPE(zarn::qtquick::SoundboardEditState)
