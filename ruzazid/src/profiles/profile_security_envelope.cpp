/*
 * Converts between the stored JSON object and its members without the schema, so an envelope read
 * in the older form is written back in the current one.
 */
#include "profiles/profile_security_envelope.h"

namespace zarn::qtquick {

ProfileSecurityEnvelope readProfileSecurityEnvelope(const QJsonObject& object, bool* readable) {
  const QString schema = object.value(QLatin1String("schema")).toString();
  const bool known =
      schema == QLatin1String(kProfileSecurityEnvelopeV1) || schema == QLatin1String(kProfileSecurityEnvelopeV2);
  if (readable) *readable = known;
  ProfileSecurityEnvelope envelope;
  // An unknown schema gives an empty envelope; only the flag tells it from one without members.
  if (!known) return envelope;
  envelope.members = object;
  envelope.members.remove(QLatin1String("schema"));
  return envelope;
}

QJsonObject writeProfileSecurityEnvelope(const ProfileSecurityEnvelope& envelope) {
  QJsonObject object = envelope.members;
  object.insert(QLatin1String("schema"), QLatin1String(kProfileSecurityEnvelopeV2));
  return object;
}

}  // namespace zarn::qtquick
