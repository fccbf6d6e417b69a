/*
 * Decides whether a request may use the loopback route and turns an operation name with its JSON
 * parameters into a plain record. Nothing here runs an operation or keeps state between calls. The
 * two mappers check no access themselves, so loopbackOperationAllowed has to pass before their
 * records are acted on. A name one mapper doesn't know comes back with valid false, so the other
 * can be tried.
 */
#include "remote/loopback_operations.h"

#include <QHostAddress>

#include <limits>

#include "zarn/local_control.h"

namespace zarn::qtquick {
namespace {

// The host part of a Host header without its port.
QString hostName(const QByteArray& host) {
  // Lower case lets "LOCALHOST:8080" match the comparison in loopbackOperationAllowed.
  QString text = QString::fromLatin1(host).trimmed().toLower();
  if (text.startsWith(QLatin1Char('['))) {
    // A bracketed IPv6 host such as "[::1]:8080" gives "::1"; without the closing bracket the
    // result is empty, which is no loopback address, so the request is refused.
    const qsizetype end = text.indexOf(QLatin1Char(']'));
    return end > 0 ? text.mid(1, end - 1) : QString();
  }
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  return colon >= 0 ? text.left(colon) : text;
}

// Numbers and booleans become text, so 5 and "5" read alike; null, arrays, objects and a missing
// key give the fallback.
QString parameterText(const QJsonObject& parameters, const char* key, const QString& fallback = QString()) {
  const QJsonValue value = parameters.value(QLatin1String(key));
  if (value.isString()) return value.toString();
  if (value.isDouble()) return QString::number(value.toDouble());
  if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return fallback;
}

int parameterInt(const QJsonObject& parameters, const char* key, int fallback) {
  bool ok = false;
  const double number = parameterText(parameters, key).toDouble(&ok);
  // The range is checked before the cast, which is undefined for a double outside int: 3e9 gives
  // the fallback, while 2.9 is cut to 2.
  if (!ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) return fallback;
  return static_cast<int>(number);
}

}  // namespace

bool loopbackOperationAllowed(const QByteArray& presentedToken, const QByteArray& host, bool hasOrigin,
                              const QString& expectedToken) {
  // Without an expected token everything is refused, so an empty header can never match an empty
  // token.
  if (hasOrigin || expectedToken.isEmpty()) return false;
  const QString name = hostName(host);
  const bool loopback = name == QLatin1String("localhost") || QHostAddress(name).isLoopback();
  if (!loopback) return false;
  const QString token = QString::fromUtf8(presentedToken).trimmed();
  const char16_t probe[] = u"x";
  char16_t cleaned[1];
  uint64_t written = 0;
  // Only the returned verdict matters here: the probe merely fills the command argument, and
  // cleaned and written are dropped.
  return zarn_lib_local_command_parse(reinterpret_cast<const char16_t*>(token.utf16()),
                                      static_cast<uint64_t>(token.size()),
                                      reinterpret_cast<const char16_t*>(expectedToken.utf16()),
                                      static_cast<uint64_t>(expectedToken.size()), probe, 1, 1, cleaned, 1,
                                      &written);
}

MusicCommand musicCommandFor(const QString& operation, const QJsonObject& parameters) {
  MusicCommand command;
  command.valid = true;
  if (operation == QLatin1String("filler_set_mode")) {
    command.type = 1;
    command.text = parameterText(parameters, "mode");
    command.replyMessage = QStringLiteral("Music mode updated");
  } else if (operation == QLatin1String("filler_set_shuffle")) {
    command.type = 2;
    // JSON true and the string "true" both turn shuffle on; anything else, such as 1 or "True",
    // turns it off.
    command.shuffle = parameterText(parameters, "enabled", QStringLiteral("false")) == QLatin1String("true");
    command.replyMessage = QStringLiteral("Music shuffle updated");
  } else if (operation == QLatin1String("filler_set_volume")) {
    command.type = 3;
    // "volume" wins over "value" whenever the key exists, even if it holds null; with neither, the
    // volume is 0.
    const QString text = parameters.contains(QLatin1String("volume")) ? parameterText(parameters, "volume")
                                                                       : parameterText(parameters, "value", "0");
    bool ok = false;
    command.volume = text.toDouble(&ok);
    // NaN keeps unreadable text such as "loud" distinct from a real 0.
    if (!ok) command.volume = std::numeric_limits<double>::quiet_NaN();
    command.replyMessage = QStringLiteral("Music volume updated");
  } else if (operation == QLatin1String("filler_add_track")) {
    command.type = 4;
    command.text = parameterText(parameters, "path");
  } else if (operation == QLatin1String("filler_remove_track")) {
    command.type = 5;
    command.index = parameterInt(parameters, "index", -1);
  } else if (operation == QLatin1String("filler_move_track")) {
    command.type = 6;
    command.index = parameterInt(parameters, "index", -1);
    command.direction = parameterInt(parameters, "direction", 0);
  } else if (operation == QLatin1String("filler_previous_track")) {
    command.type = 7;
  } else if (operation == QLatin1String("filler_next_track")) {
    command.type = 8;
  } else {
    command.valid = false;
  }
  return command;
}

WindowCommand windowCommandFor(const QString& operation) {
  WindowCommand command;
  command.valid = true;
  if (operation == QLatin1String("app_show_window") || operation == QLatin1String("app_focus_window")) {
    command.type = 0;
    command.replyMessage = QStringLiteral("Main window is available");
  } else if (operation == QLatin1String("app_hide_window")) {
    // The record stays valid with type 0, the same as showing the window, so refusalStatus must be
    // checked before type.
    command.refusalStatus = 409;
    command.refusal = QJsonObject{{QStringLiteral("status"), QStringLiteral("error")},
                                  {QStringLiteral("message"), QStringLiteral("Remote clients cannot hide the operator window")}};
  } else if (operation == QLatin1String("app_open_settings")) {
    command.type = 1;
  } else if (operation == QLatin1String("app_open_library")) {
    command.type = 2;
  } else if (operation == QLatin1String("app_open_diagnostics")) {
    command.type = 3;
  } else if (operation == QLatin1String("app_audience_show")) {
    command.type = 4;
  } else if (operation == QLatin1String("app_audience_toggle_fullscreen")) {
    command.type = 5;
  } else if (operation == QLatin1String("app_audience_next_display")) {
    command.type = 6;
  } else {
    command.valid = false;
  }
  return command;
}

}  // namespace zarn::qtquick
