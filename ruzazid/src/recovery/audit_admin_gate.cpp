/*
 * Builds both outcomes from one default result whose flags are all false; the lock outcome is the
 * hide outcome with another status text.
 */
#include "recovery/audit_admin_gate.h"

namespace zarn::qtquick {

AuditAdminResult hideAuditAdminResult() {
  AuditAdminResult result;
  result.clearRows = true;
  result.selectionChanged = true;
  result.status = QStringLiteral("Admin hidden and locked");
  return result;
}

AuditAdminResult lockAuditAdminResult() {
  AuditAdminResult result = hideAuditAdminResult();
  result.status = QStringLiteral("Session History locked");
  return result;
}

}  // namespace zarn::qtquick
