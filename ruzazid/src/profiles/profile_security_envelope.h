// The envelope of the profile security store file: the older and the
// current schema are read, only the current one is written. Until the
// profile store proper lands the envelope keeps its members as they are.
#pragma once

#include <QJsonObject>

namespace zarn::qtquick {

inline constexpr char kProfileSecurityEnvelopeV1[] = "zarn-profile-security-envelope-v1";
inline constexpr char kProfileSecurityEnvelopeV2[] = "zarn-profile-security-envelope-v2";

struct ProfileSecurityEnvelope {
  // Every member of the stored object but its schema.
  QJsonObject members;
};

// `readable` is false for anything but an envelope of a known schema.
ProfileSecurityEnvelope readProfileSecurityEnvelope(const QJsonObject& object, bool* readable);
// The current form.
QJsonObject writeProfileSecurityEnvelope(const ProfileSecurityEnvelope& envelope);

}  // namespace zarn::qtquick
