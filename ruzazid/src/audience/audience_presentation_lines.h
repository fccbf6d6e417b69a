// The texts the audience screen reads: the now-playing and up-next lines,
// the up-next marquee and the singer names inside them, translated with
// the audience's own language rather than the interface's.
#pragma once

#include <QString>

#include "rotation/upcoming_performance.h"

namespace zarn::qtquick {

// "follow" (or empty) uses the application's installed translators, "en"
// keeps the source; any other language loads its catalogue into a private
// translator that is never installed, so no operator text changes.
QString audienceTranslate(const QString& language, const char* context, const char* source);

// The title without an artist (or numeric artist field) embedded in it.
QString audienceSongTitle(const UpcomingPerformance& entry);

// "Jane Mary doe" -> "Jane D": first word, blank, the last word's first
// grapheme in upper case. One word or none stays as given.
QString shortAudienceSingerName(const QString& name);

QString composeAudienceNowPlayingLine(const QString& title, const QString& performers, const QString& language);
QString composeAudienceUpNextLine(const UpcomingPerformanceList& upcoming, const QString& language);
QString composeAudienceUpNextMarquee(const UpcomingPerformanceList& entries, int startSingerId, int count,
                                     const QString& language);

// What the ticker scrolls: the operator's own text first when there is
// one, then the up-next items.
QString audienceTickerText(const QString& customText, const QString& upNextMarquee);

}  // namespace zarn::qtquick
