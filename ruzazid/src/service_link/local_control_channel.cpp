/*
 * Carries a local control request from raw bytes to an answer. parseLocalControlRequest finds the
 * body in the buffer, decodeLocalControlCommand makes it a JSON object, and
 * authorizeLocalControlCommand and readLocalControlFormat read their fields from that object.
 * encodeLocalControlAnswer closes the path and needs the framed flag found by the first step, so
 * that the answer has the shape of the request. Frame scanning, the token check and format
 * conversion are done by C library calls; the code here guards their results and keeps no state.
 */
#include "service_link/local_control_channel.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>
#include <vector>

#include "zarn/local_control.h"
#include "zarn/tagsmith_structured.h"

namespace zarn::qtquick {
namespace {

// Counted in UTF-16 units, as are the sizes passed beside units().
constexpr qsizetype kCommandNameLimit = 64;

// The pointer lives no longer than the unchanged string, so callers pass named strings and not
// temporaries.
const char16_t* units(const QString& text) { return reinterpret_cast<const char16_t*>(text.utf16()); }

// The converted text; nothing when the conversion fails or gives no bytes.
bool convertStructured(const QByteArray& input, LocalControlFormat format, QByteArray* output) {
  // Emptied first, so a conversion that delivers no bytes is told apart by the isEmpty test at the
  // end.
  output->clear();
  // Captures nothing, so it can serve as a plain C callback; the output travels through context.
  // The bytes are copied, which frees the result from the library's buffer.
  const auto collect = [](const uint8_t* bytes, size_t length, void* context) {
    *static_cast<QByteArray*>(context) = QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
  };
  return tagsmith_structured_convert(reinterpret_cast<const uint8_t*>(input.constData()),
                                     static_cast<size_t>(input.size()), static_cast<uint32_t>(format), collect,
                                     output) &&
         !output->isEmpty();
}

// The length counts bytes of the body alone, not characters: the body {} becomes "ZARN-DATA 2", a
// line feed and {}.
QByteArray frame(const QByteArray& body) {
  return QByteArrayLiteral("ZARN-DATA ") + QByteArray::number(body.size()) + '\n' + body;
}

}  // namespace

LocalControlRequest parseLocalControlRequest(const QByteArray& buffer) {
  LocalControlRequest request;
  // Zeroed, so a field the parser leaves unset reads as 0.
  DataFrameVerdict verdict{};
  if (!zarn_lib_data_frame_parse(buffer.constData(), static_cast<uint64_t>(buffer.size()),
                                 static_cast<uint64_t>(kLocalControlMaxBytes), &verdict)) {
    // A parser failure becomes a refusal; treated as incomplete, the connection would wait for
    // bytes that cannot help.
    verdict.kind = ZARN_FRAME_BAD_HEADER;
  }
  // Set before the switch, so refusals carry it too.
  request.framed = verdict.framed != 0;
  switch (verdict.kind) {
    case ZARN_FRAME_INCOMPLETE:
      // The kind is still Incomplete by default. Nothing is remembered, so the next call needs the
      // whole buffer again, not just the new bytes.
      return request;
    case ZARN_FRAME_COMPLETE:
      // The first test keeps the subtraction from wrapping, and subtracting avoids a sum of offset
      // and length that could overflow. With 100 bytes and offset 13, 87 are left, so a length of
      // 90 is refused.
      if (verdict.offset > static_cast<uint64_t>(buffer.size()) ||
          verdict.length > static_cast<uint64_t>(buffer.size()) - verdict.offset) {
        request.kind = LocalControlRequest::Refused;
        return request;
      }
      request.kind = LocalControlRequest::Complete;
      request.body = buffer.mid(static_cast<qsizetype>(verdict.offset), static_cast<qsizetype>(verdict.length));
      return request;
    case ZARN_FRAME_TOO_LARGE:
      request.refusal = QStringLiteral("Command too large");
      break;
    case ZARN_FRAME_TRAILING_DATA:
      request.refusal = QStringLiteral("One command per connection is required");
      break;
    // Covers the bad header set above and any kind this switch does not know.
    default:
      request.refusal = QStringLiteral("Invalid structured frame length");
      break;
  }
  request.kind = LocalControlRequest::Refused;
  return request;
}

bool decodeLocalControlCommand(const QByteArray& body, QJsonObject* command) {
  if (body.size() > kLocalControlMaxBytes) return false;
  QByteArray json = body;
  // A JSON object starts with a brace, so this prefix cannot be mistaken for one.
  if (body.trimmed().startsWith("GCF")) {
    // The size is checked again because converted text can be longer than its source.
    if (!convertStructured(body, LocalControlFormat::Json, &json) || json.size() > kLocalControlMaxBytes) return false;
  }
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  // Valid JSON that is an array fails here as well; the caller's object is written only on
  // success.
  if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
  *command = document.object();
  return true;
}

LocalControlAuthorization authorizeLocalControlCommand(const QJsonObject& command, const QString& expectedToken) {
  LocalControlAuthorization result;
  const QJsonValue named = command.value(QStringLiteral("command"));
  // "operation" is read only when "command" is not a string; an empty "command" still counts as
  // the name.
  const QString name = named.isString() ? named.toString() : command.value(QStringLiteral("operation")).toString();
  const QString token = command.value(QStringLiteral("token")).toString();
  // One unit more than the shorter of name and limit: "pause" gives 6, a name of 200 units gives
  // 65, and an empty name still has a buffer.
  std::vector<char16_t> cleaned(static_cast<size_t>(std::min(name.size(), kCommandNameLimit)) + 1);
  uint64_t written = 0;
  if (!zarn_lib_local_command_parse(units(token), static_cast<uint64_t>(token.size()), units(expectedToken),
                                    static_cast<uint64_t>(expectedToken.size()), units(name),
                                    static_cast<uint64_t>(name.size()), static_cast<uint64_t>(kCommandNameLimit),
                                    cleaned.data(), static_cast<uint64_t>(cleaned.size()), &written)) {
    // The caller learns just that ok is false, not whether token or name was at fault.
    return result;
  }
  result.ok = true;
  result.name = QString::fromUtf16(cleaned.data(), static_cast<qsizetype>(written));
  const QJsonValue parameters = command.value(QStringLiteral("parameters"));
  if (parameters.isObject()) result.parameters = parameters.toObject();
  return result;
}

// The code leaves through status, which may be null, and is not part of the object.
QJsonObject commandOkResult(const QString& message, int* status) {
  if (status != nullptr) *status = 200;
  return QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("message"), message}};
}

QJsonObject commandErrorResult(const QString& message, int code, int* status) {
  if (status != nullptr) *status = code;
  return QJsonObject{{QStringLiteral("status"), QStringLiteral("error")}, {QStringLiteral("message"), message}};
}

int integerParameter(const QJsonObject& parameters, const QString& key, int fallback) {
  const QJsonValue value = parameters.value(key);
  if (!value.isDouble()) return fallback;
  const double number = value.toDouble();
  // The range is tested before the cast, as casting a double outside int is undefined. So 3.0
  // gives 3, 2.5 and 3e9 give 0, and the text "7" gives the fallback.
  if (!std::isfinite(number) || std::trunc(number) != number || number < std::numeric_limits<int>::min() ||
      number > std::numeric_limits<int>::max()) {
    return 0;
  }
  return static_cast<int>(number);
}

bool readLocalControlFormat(const QJsonObject& command, LocalControlFormat* format) {
  *format = LocalControlFormat::Auto;
  const QJsonValue value = command.value(QStringLiteral("responseFormat"));
  if (!value.isString()) return true;
  const QString text = value.toString();
  const int32_t parsed = zarn_lib_response_format_parse(units(text), static_cast<uint64_t>(text.size()));
  // A negative number marks an unknown text. The others are cast straight to the enum, so its
  // values must stay equal to the library's numbers.
  if (parsed < 0) return false;
  *format = static_cast<LocalControlFormat>(parsed);
  return true;
}

QByteArray encodeLocalControlAnswer(const QJsonObject& answer, bool framed, LocalControlFormat format) {
  const QByteArray json = QJsonDocument(answer).toJson(QJsonDocument::Compact);
  // Compact JSON holds no raw line feed, so the one added here marks the end of the answer. The
  // format has no effect on this path.
  if (!framed) return json + '\n';
  QByteArray body;
  // The failure answer is built as JSON directly, without the converter that just failed, so the
  // client still gets a well-formed frame.
  if (!convertStructured(json, format, &body)) {
    body = QJsonDocument(QJsonObject{{QStringLiteral("status"), QStringLiteral("error")},
                                     {QStringLiteral("message"), QStringLiteral("Cannot encode structured response")},
                                     {QStringLiteral("statusCode"), 500}})
               .toJson(QJsonDocument::Compact);
  }
  return frame(body);
}

}  // namespace zarn::qtquick
