// Moving settings and data from the legacy organisation name to the
// current one, once per user: the three standard data folders are copied
// into place with verification, legacy settings fill in keys the current
// store lacks, and a flag in the current store records completion. Runs on
// the main thread before anything reads settings.
#pragma once

#include <QString>

namespace zarn::qtquick {

inline constexpr const char* kCurrentOrganizationName = "Tessaly Works";
inline constexpr const char* kCurrentOrganizationDomain = ZARN_ORGANIZATION_DOMAIN;
inline constexpr const char* kLegacyOrganizationName = "Brackwater Labs";

// Leaves the current identity in force, also on failure; `error` gets the
// reason when it returns false. With `skip` only the identity is set.
bool migrateSettingsIdentity(const QString& legacyDomain, bool skip, QString* error);

}  // namespace zarn::qtquick
