// The stored form of the Session History owner password's salted verifier:
// "pbkdf2-sha256$<iterations>$<salt>$<key>", salt (16 bytes) and derived
// key (32 bytes) in standard base64. It can never be taken for the older
// unsalted digest of 64 hexadecimal digits. Pure.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace zarn::qtquick {

struct OwnerPasswordVerifier {
  int iterations = 0;
  QByteArray salt;
  QByteArray key;
};

// The parts of a verifier in exactly that form, or nothing.
std::optional<OwnerPasswordVerifier> parseOwnerPasswordVerifier(const QString& text);

}  // namespace zarn::qtquick
