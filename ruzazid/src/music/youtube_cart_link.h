// Video carts: recognising a link to a video of the video service, its one
// canonical stored form, and the title text a lookup brings back.
#pragma once

#include <QString>
#include <QUrl>

namespace zarn::qtquick {

// The 11-character video id of a recognised link, else empty.
QString parseYouTubeVideoId(const QUrl& url);
// The id of a cart source read as a URL in tolerant mode.
QString youTubeVideoIdOfSource(const QString& source);
// "https://www.youtube.com/watch?v=<id>".
QString canonicalYouTubeSource(const QString& videoId);
// The oEmbed address that answers a video's title, under `base` (the
// service's own origin unless a test injects another).
QUrl youTubeTitleLookupUrl(const QString& canonicalSource, const QUrl& base = QUrl());
// A title as outside text: control, format and separator characters
// dropped, white space runs collapsed, trimmed, cut to 200 characters.
QString cleanYouTubeTitle(const QString& title);

}  // namespace zarn::qtquick
