// The session vault's own run modes ("--session-vault" and
// "--session-vault-window"). The vault is not part of this build yet, so
// neither handles a run and the start goes on as usual.
#pragma once

#include <QStringList>

namespace zarn::qtquick {

struct SessionVaultRun {
  bool handled = false;
  int exitCode = 0;
};

inline SessionVaultRun runSessionVaultWorkerMode(const QStringList&) { return {}; }
inline SessionVaultRun runSessionVaultWindowMode(const QStringList&) { return {}; }

}  // namespace zarn::qtquick
