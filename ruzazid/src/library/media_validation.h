// The media checks of library songs, one after another: whatever would stop
// or spoil a song's playback (missing or unsupported media, a refused
// archive or UltraStar text, broken lyric companions or embedded lyrics,
// missing or ambiguous CDG companions, audio the decoder cannot decode).
// Reads files and folders and changes nothing; runs on one worker thread.
#pragma once

#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace zarn::qtquick {

// `songs`: maps with "songId", "title", "artist", "path", "format" and
// "cdgPath", checked in order. At most `rowLimit` issue rows are kept (a
// negative limit counts as 0) while "issueCount" counts every song with an
// issue. `cancelled` (may be empty) is polled before each song and after
// each long step; the result then covers the songs finished so far.
// Answers "checked", "decoderChecked", "decoderTotalMs", "decoderMaxMs",
// "issueCount", "capped" and "issues".
QVariantMap preflightLibraryMedia(const QVariantList& songs, int rowLimit, const std::function<bool()>& cancelled);

}  // namespace zarn::qtquick
