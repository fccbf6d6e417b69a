/*
 * Builds the HTML page and scripts for one embedded video, and decides which navigations that page
 * may make and what its posts mean. Player events in the page run the post expression; the channel
 * glue holds the posts until the web channel is up, and parseYouTubeCartMessage turns the text
 * that arrives into a kind and an error code. Volume travels the other way, as a script that calls
 * the page's setCartVolume with a whole number. No result depends on an earlier call.
 */
#include "audience/youtube_cart_page.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace zarn::qtquick {

namespace {

const QString kPlayerHost = QStringLiteral("www.youtube.com");
const QString kNoCookieHost = QStringLiteral("www.youtube-nocookie.com");

// %1 the video id, %2 the initial level, %3 the post expression. The id is
// checked against the pattern before it gets here, so it cannot leave the path.
const char kPageTemplate[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta name="referrer" content="strict-origin-when-cross-origin">
<style>html,body,iframe{margin:0;padding:0;border:0;width:100%;height:100%;display:block;background:#000;overflow:hidden}</style>
</head><body>
<iframe id="video" title="YouTube video" allow="autoplay; encrypted-media" src="https://www.youtube.com/embed/%1?enablejsapi=1&origin=https://zarn-cart.invalid&playsinline=1"></iframe>
<script>
var cartLevel=%2;var cartPlayer=null;
function post(message){%3}
function applyCartLevel(){if(!cartPlayer||!cartPlayer.setVolume)return;cartPlayer.setVolume(cartLevel);if(cartLevel===0)cartPlayer.mute();else cartPlayer.unMute();}
function setCartVolume(value){cartLevel=value;applyCartLevel();}
function onYouTubeIframeAPIReady(){cartPlayer=new YT.Player('video',{events:{
onReady:function(){applyCartLevel();cartPlayer.playVideo();},
onStateChange:function(e){if(e.data===1)post('playing');else if(e.data===0)post('ended');},
onError:function(e){post('error:'+e.data);},
onAutoplayBlocked:function(){post('blocked');}}});}
</script>
<script src="https://www.youtube.com/iframe_api"></script>
</body></html>
)";

// Posts made before the channel is up wait for it; a page that floods
// them before that gets only the first few through.
const char kChannelGlue[] = R"(
(function(){var queue=[];var bridge=null;
window.zarnCartPost=function(m){m=String(m);if(bridge)bridge.post(m);else if(queue.length<16)queue.push(m);};
new QWebChannel(qt.webChannelTransport,function(c){bridge=c.objects.cartBridge;queue.splice(0).forEach(function(m){bridge.post(m);});});
})();
)";

}  // namespace

// The template's origin parameter spells out the same host, and the view compares the browser's
// address with this URL, so they must change together.
QUrl youTubeCartPageUrl() { return QUrl(QStringLiteral("https://zarn-cart.invalid/")); }

bool isYouTubeCartVideoId(const QString& videoId) {
  // \A and \z tie the match to the whole text; a $ at the end would also let a trailing newline
  // through.
  static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_-]{11}\\z"));
  return pattern.match(videoId).hasMatch();
}

QString youTubeCartPageHtml(const QString& videoId, int volume, const QString& postExpression) {
  // One arg call with three texts fills all markers in a single pass, so a percent sign inside
  // postExpression is not taken for another marker, as it could be with chained calls.
  return QString::fromUtf8(kPageTemplate).arg(videoId, QString::number(std::clamp(volume, 0, 100)), postExpression);
}

QString youTubeCartChannelScript(const QString& webChannelLibrary) {
  return webChannelLibrary + QString::fromUtf8(kChannelGlue);
}

bool youTubeCartTopLevelNavigationAllowed(const QUrl& target, const QString& pageHtml) {
  if (!target.isValid()) return false;
  if (target == youTubeCartPageUrl()) return true;
  // Only the exact page: a data URL is a whole document of its sender's choosing.
  return target.scheme() == QLatin1String("data") && !pageHtml.isEmpty() &&
         target.path(QUrl::FullyDecoded) == QStringLiteral("text/html;charset=UTF-8,") + pageHtml;
}

bool youTubeCartFrameNavigationAllowed(const QUrl& target) {
  if (!target.isValid() || target.scheme() != QLatin1String("https")) return false;
  const QString host = target.host();
  // Whole host names are compared, so other subdomains are refused too.
  return host == kPlayerHost || host == kNoCookieHost;
}

int youTubeCartVolumeLevel(double volume, bool muted) {
  // NaN has to be caught first: clamp would pass it on, and converting it to int is undefined.
  if (muted || std::isnan(volume)) return 0;
  // 0.125 gives 12.5 + 0.5 = 13, while 0.004 gives 0.9 and so 0, at which the page mutes the
  // player.
  return static_cast<int>(std::floor(std::clamp(volume, 0.0, 1.0) * 100.0 + 0.5));
}

QString youTubeCartVolumeScript(int level) {
  // The test makes the script do nothing, instead of throwing, while the page has not yet defined
  // the function.
  return QStringLiteral("if(window.setCartVolume) setCartVolume(%1)").arg(level);
}

YouTubeCartMessage parseYouTubeCartMessage(const QString& message) {
  using Kind = YouTubeCartMessage::Kind;
  if (message == QLatin1String("playing")) return {Kind::Playing, 0};
  if (message == QLatin1String("ended")) return {Kind::Ended, 0};
  if (message == QLatin1String("blocked")) return {Kind::Blocked, 0};
  const QLatin1String errorPrefix("error:");
  if (message.startsWith(errorPrefix)) {
    bool ok = false;
    const int code = message.mid(errorPrefix.size()).toInt(&ok, 10);
    // "error:150" gives code 150; a tail that is not a number still counts as an error, with code
    // 0.
    return {Kind::Error, ok ? code : 0};
  }
  return {};
}

}  // namespace zarn::qtquick
