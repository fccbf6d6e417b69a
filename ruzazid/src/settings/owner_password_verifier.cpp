/*
 * Splits the stored text at `$` and yields a verifier only when all four parts pass their checks,
 * with strictBase64 testing salt and key by length and round trip.
 */
#include "settings/owner_password_verifier.h"

#include <QStringList>

namespace zarn::qtquick {
namespace {

constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

std::optional<QByteArray> strictBase64(const QString& text, int bytes) {
  const auto decoded =
      QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // Encoding the bytes again must give the same text, so missing padding or another variant
  // spelling is refused.
  if (!decoded || decoded.decoded.size() != bytes || decoded.decoded.toBase64() != text.toLatin1()) {
    return std::nullopt;
  }
  return decoded.decoded;
}

}  // namespace

std::optional<OwnerPasswordVerifier> parseOwnerPasswordVerifier(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('$'));
  if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256")) return std::nullopt;
  const QString& count = parts[1];
  // Nine digits stay below 2147483647, so toInt() cannot overflow; refusing a leading zero also
  // rules out a count of 0.
  if (count.isEmpty() || count.size() > 9 || count.front() == QLatin1Char('0')) return std::nullopt;
  for (const QChar c : count) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  }
  auto salt = strictBase64(parts[2], kSaltBytes);
  auto key = strictBase64(parts[3], kKeyBytes);
  if (!salt || !key) return std::nullopt;
  return OwnerPasswordVerifier{count.toInt(), *salt, *key};
}

}  // namespace zarn::qtquick
