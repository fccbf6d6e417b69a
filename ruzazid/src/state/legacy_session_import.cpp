// What follows the import of a saved or legacy session file once its
// document is the live event: the imported night is saved, the archive
// list (which now holds the session it replaced) re-listed, and the status
// says so. A restore that fails or is overtaken never gets here.
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

void ZarnQtQuickOperatorState::finishLegacySessionImport() {
  saveEventRecovery();
  refreshRecoveryArchives();
  status_ = QStringLiteral("Imported legacy native session; previous session archived");
  emit changed();
}

}  // namespace zarn::qtquick
