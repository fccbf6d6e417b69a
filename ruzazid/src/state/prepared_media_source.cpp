// The karaoke player's in-memory media: released when the player is to read
// the current media from its file.
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

void ZarnQtQuickOperatorState::clearPreparedMediaSource() {
  QIODevice* previous = currentMediaDevice_;
  preparedMediaPath_.clear();
  preparedMediaBytes_.clear();
  currentMediaDevice_ = nullptr;
  emit currentMediaSourceChanged();
  // The player may still hold the device until it has seen the signal: the
  // event loop deletes it once control returns there.
  if (previous != nullptr) previous->deleteLater();
}

}  // namespace zarn::qtquick
