// Where karaoke archives are staged: 0700 folders under the user's cache
// folder (not the small runtime tmpfs), one per run, each held by a lock
// for the run's life, so the folders a crashed run left behind can be told
// apart from a live run's and removed at the next start.
#pragma once

#include <QString>

namespace zarn::qtquick {

// This run's staging folder, made on first use; empty when it cannot be.
QString zipStagingRunFolder();

// Removes the run folders under the staging root whose run has ended: only
// folders (never links) owned by this user whose lock is free. Answers how
// many were removed.
int removeDeadZipStagingRuns();

// The folder all runs share.
QString zipStagingRoot();

}  // namespace zarn::qtquick
