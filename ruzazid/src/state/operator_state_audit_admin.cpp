// The Session History gate as the operator state applies it: hiding and
// locking, the refresh, and the session rows loaded on a later turn only
// while the window is still shown and unlocked.
#include "state/zarn_qt_quick_operator_state.h"

#include <QTimer>

#include "recovery/audit_admin_gate.h"

namespace zarn::qtquick {

void ZarnQtQuickOperatorState::applyAuditAdminResult(const AuditAdminResult& result) {
  auditAdminGateVisible_ = result.gateVisible;
  auditAdminVisible_ = result.adminVisible;
  auditAdminUnlocked_ = result.unlocked;
  auditAdminGateMessage_ = result.gateMessage;
  if (result.clearRows) {
    auditSessionRows_.clear();
    auditActionRows_.clear();
    auditReportMatchRows_.clear();
    selectedAuditSessionIndex_ = 0;
  }
  status_ = result.status;
  if (result.selectionChanged) emit auditSelectionChanged();
}

void ZarnQtQuickOperatorState::hideAuditAdmin() {
  applyAuditAdminResult(hideAuditAdminResult());
  emit changed();
}

void ZarnQtQuickOperatorState::lockAuditAdmin() {
  applyAuditAdminResult(lockAuditAdminResult());
  emit changed();
}

void ZarnQtQuickOperatorState::refreshAuditSessions() {
  if (auditAdminUnlocked_) {
    refreshRecoveryArchives();
    if (auditAdminVisible_) loadDeferredAuditSessions();
    status_ = QStringLiteral("Session history refreshed");
  } else {
    auditSessionRows_.clear();
    auditActionRows_.clear();
    auditReportMatchRows_.clear();
    selectedAuditSessionIndex_ = 0;
    status_ = QStringLiteral("Unlock Session History to review sessions");
  }
  emit auditSelectionChanged();
  emit changed();
}

void ZarnQtQuickOperatorState::loadDeferredAuditSessions() {
  // Hidden or locked before this turn came round: nothing is read.
  QTimer::singleShot(0, this, [this] {
    if (auditAdminVisible_ && auditAdminUnlocked_) loadAuditSessionRows();
  });
}

// The session rows are read with the rest of Session History; until it
// lands, a load reads nothing and only counts.
void ZarnQtQuickOperatorState::loadAuditSessionRows() { ++auditSessionLoads_; }

}  // namespace zarn::qtquick
