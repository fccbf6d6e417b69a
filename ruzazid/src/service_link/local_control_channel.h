// The local control channel's request rules: one command per connection,
// a JSON line or a "ZARN-DATA <length>" frame, a token that must match the
// run's, and the result objects every command surface answers with. Pure.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace zarn::qtquick {

inline constexpr int kLocalControlMaxConnections = 64;
inline constexpr qsizetype kLocalControlMaxBytes = 65536;
inline constexpr int kLocalControlTimeoutMs = 30000;

struct LocalControlRequest {
  enum Kind { Incomplete, Complete, Refused } kind = Incomplete;
  bool framed = false;
  QByteArray body;
  QString refusal;  // Refused: the error line's message
};

// Where the command lies in what a connection has sent so far.
LocalControlRequest parseLocalControlRequest(const QByteArray& buffer);

// The body as a JSON object; nothing for anything else. A body that starts
// with "GCF" (blanks aside) is generic GCF, converted to JSON first.
bool decodeLocalControlCommand(const QByteArray& body, QJsonObject* command);

enum class LocalControlFormat { Json = 0, Gcf = 1, Auto = 2 };

// The "responseFormat" of a framed request: "auto" when missing or not a
// text; false for any text but "json", "gcf" or "auto".
bool readLocalControlFormat(const QJsonObject& command, LocalControlFormat* format);

struct LocalControlAuthorization {
  bool ok = false;
  QString name;           // the cleaned command name
  QJsonObject parameters;  // empty when missing or not an object
};

// The name is "command", else "operation"; the token must be non-empty
// and equal the expected one (compared in constant time).
LocalControlAuthorization authorizeLocalControlCommand(const QJsonObject& command, const QString& expectedToken);

QJsonObject commandOkResult(const QString& message, int* status);
QJsonObject commandErrorResult(const QString& message, int code, int* status);

// A whole number in the 32-bit range gives itself, another number 0, a
// missing or non-number parameter the default.
int integerParameter(const QJsonObject& parameters, const QString& key, int fallback);

// The answer as the request came: a frame in the chosen format for a framed
// request (JSON with status 500 when it cannot be converted), else one
// compact JSON line.
QByteArray encodeLocalControlAnswer(const QJsonObject& answer, bool framed,
                                    LocalControlFormat format = LocalControlFormat::Auto);

}  // namespace zarn::qtquick
