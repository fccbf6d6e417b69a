// The page a video cart plays in, and the rules the cart view applies to
// what that page asks for: which navigations go ahead, what its messages
// mean, and the volume level it is sent. Pure functions, no browser.
#pragma once

#include <QString>
#include <QUrl>

namespace zarn::qtquick {

// The page's own origin: a host under the reserved .invalid domain, which no
// public server answers for.
QUrl youTubeCartPageUrl();

// The 11-character id a cart names its video by.
bool isYouTubeCartVideoId(const QString& videoId);

// The page for one video at a volume level of 0..100; postExpression is the
// script expression that hands the text `message` to the host.
QString youTubeCartPageHtml(const QString& videoId, int volume, const QString& postExpression);

// The script that gives the page its one call to the host: qwebchannel.js
// followed by `window.zarnCartPost`, which queues posts until the channel is up.
QString youTubeCartChannelScript(const QString& webChannelLibrary);
inline constexpr const char* kYouTubeCartPostExpression = "window.zarnCartPost&&window.zarnCartPost(message)";
inline constexpr const char* kYouTubeCartBridgeName = "cartBridge";

// A top-level navigation may only load the page itself (served from memory,
// the browser names it by its data URL first); a frame only the player's
// two https hosts.
bool youTubeCartTopLevelNavigationAllowed(const QUrl& target, const QString& pageHtml);
bool youTubeCartFrameNavigationAllowed(const QUrl& target);

// 0 when muted, else the volume 0..1 as a whole percentage, halves up.
int youTubeCartVolumeLevel(double volume, bool muted);
QString youTubeCartVolumeScript(int level);

struct YouTubeCartMessage {
  enum class Kind { Ignored, Playing, Ended, Blocked, Error };
  Kind kind = Kind::Ignored;
  int errorCode = 0;
};
YouTubeCartMessage parseYouTubeCartMessage(const QString& message);

}  // namespace zarn::qtquick
