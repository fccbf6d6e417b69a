// The Session History administrator gate's outcomes: what hiding or locking
// leaves visible and unlocked, and what it clears. Pure.
#pragma once

#include <QString>

namespace zarn::qtquick {

struct AuditAdminResult {
  bool gateVisible = false;
  bool adminVisible = false;
  bool unlocked = false;
  QString gateMessage;
  // The session, action and report-match rows emptied, the selection reset.
  bool clearRows = false;
  bool selectionChanged = false;
  QString status;
};

// Prompt and window hidden, Session History locked, its rows cleared.
AuditAdminResult hideAuditAdminResult();
// The same, reported as a lock.
AuditAdminResult lockAuditAdminResult();

}  // namespace zarn::qtquick
