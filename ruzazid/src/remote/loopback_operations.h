// The loopback operations route of the request server: the records its
// background-music and window operations are parsed into, and the check
// every request passes before any of them runs.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace zarn::qtquick {

// The header that carries the runtime-control token.
inline constexpr char kLoopbackTokenHeader[] = "X-Zarn-Control-Token";

// Only a script of this user on this machine may drive the show: the
// run's token in its header, a loopback Host, and no Origin (a web page's
// cross-site request or a rebound DNS name never passes). Otherwise 403.
bool loopbackOperationAllowed(const QByteArray& presentedToken, const QByteArray& host, bool hasOrigin,
                              const QString& expectedToken);

// Codes 2 to 9: type 1 mode, 2 shuffle, 3 volume, 4 add, 5 remove, 6 move,
// 7 previous, 8 next.
struct MusicCommand {
  bool valid = false;
  int type = 0;
  QString text;
  int index = -1;
  int direction = 0;
  double volume = 0.0;
  bool shuffle = false;
  QString replyMessage;
};

// Codes 15 to 22: type 0 main window, 1 settings, 2 library, 3 diagnostics,
// 4 audience, 5 audience full screen toggle, 6 audience next display.
struct WindowCommand {
  bool valid = false;
  int type = 0;
  QString replyMessage;
  int refusalStatus = 0;
  QJsonObject refusal;
};

// The record of an operation name, with its parameters; invalid for a name
// outside these two groups. "app_hide_window" is refused with 409.
MusicCommand musicCommandFor(const QString& operation, const QJsonObject& parameters);
WindowCommand windowCommandFor(const QString& operation);

}  // namespace zarn::qtquick
