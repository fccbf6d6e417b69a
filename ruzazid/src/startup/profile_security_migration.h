// The "--migrate-tessaly-identity" switch: rewrites a profile security
// store of the older envelope schema in the current one and names the
// settings store in force.
#pragma once

namespace zarn::qtquick {

// 0 when done (or nothing to rewrite), 2 when the store could not be read or written.
int runProfileSecurityMigration();

}  // namespace zarn::qtquick
