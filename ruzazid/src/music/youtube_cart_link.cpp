/*
 * Reduces links to YouTube videos to one stored form and tidies the titles a lookup returns. A
 * cart source is read as a URL, checked for scheme, host and path, and cut down to a candidate
 * that must pass isVideoId; a link that fails on the way gives an empty string. The canonical
 * source built from a valid id parses back to that id.
 */
#include "music/youtube_cart_link.h"

#include <QUrlQuery>

namespace zarn::qtquick {
namespace {

bool isVideoId(const QString& text) {
  if (text.size() != 11) return false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    // Compared with ASCII ranges, since QChar's own letter test would also admit letters of other
    // scripts.
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

QString parseYouTubeVideoId(const QUrl& url) {
  if (!url.isValid()) return {};
  const QString scheme = url.scheme();
  // port() is -1 only when the link names no port, so even an explicit ":443" is refused.
  if ((scheme != QLatin1String("https") && scheme != QLatin1String("http")) || !url.userInfo().isEmpty() ||
      url.port() != -1)
    return {};
  const QString host = url.host(QUrl::FullyDecoded);
  const QString path = url.path(QUrl::FullyDecoded);
  QString candidate;
  if (host == QLatin1String("youtu.be")) {
    if (!path.startsWith(QLatin1Char('/'))) return {};
    candidate = path.mid(1);
  } else if (host == QLatin1String("youtube.com") || host == QLatin1String("www.youtube.com") ||
             host == QLatin1String("m.youtube.com")) {
    if (path == QLatin1String("/watch")) {
      candidate = QUrlQuery(url).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
    } else if (path.startsWith(QLatin1String("/shorts/")) || path.startsWith(QLatin1String("/live/")) ||
               path.startsWith(QLatin1String("/embed/"))) {
      // In "/shorts/ID" the second slash is at 7, so the candidate starts at 8; a further segment
      // stays in it and fails isVideoId.
      candidate = path.mid(path.indexOf(QLatin1Char('/'), 1) + 1);
    } else {
      return {};
    }
  } else {
    return {};
  }
  return isVideoId(candidate) ? candidate : QString();
}

QString youTubeVideoIdOfSource(const QString& source) {
  if (source.isEmpty()) return {};
  return parseYouTubeVideoId(QUrl(source, QUrl::TolerantMode));
}

QString canonicalYouTubeSource(const QString& videoId) {
  return QStringLiteral("https://www.youtube.com/watch?v=") + videoId;
}

QUrl youTubeTitleLookupUrl(const QString& canonicalSource, const QUrl& base) {
  QUrl url = base.isValid() && !base.isEmpty() ? base : QUrl(QStringLiteral("https://www.youtube.com"));
  url.setPath(QStringLiteral("/oembed"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("url"), QString::fromLatin1(QUrl::toPercentEncoding(canonicalSource)));
  query.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
  url.setQuery(query);
  return url;
}

QString cleanYouTubeTitle(const QString& title) {
  QString text;
  text.reserve(title.size());
  for (const QChar c : title) {
    // Tested before the category: tab and line feed are control characters too, yet must part
    // words, so "a\tb" becomes "a b".
    if (c.isSpace()) {
      text.append(QLatin1Char(' '));
      continue;
    }
    switch (c.category()) {
      case QChar::Other_Control:
      case QChar::Other_Format:
      case QChar::Separator_Line:
      case QChar::Separator_Paragraph:
        continue;
      default:
        text.append(c);
    }
  }
  text = text.simplified();
  if (text.size() > 200) {
    text.truncate(200);
    // The cut may split a surrogate pair; dropping the lone half leaves 199 units.
    if (text.back().isHighSurrogate()) text.chop(1);
  }
  return text;
}

}  // namespace zarn::qtquick
