// Which CD+G frames reach the audience picture, and still poster pictures
// of a CD+G file for the queued-song preview.
#pragma once

#include <QString>

#include <cstdint>

namespace zarn::qtquick {

struct CdgFramePublicationPlan {
  bool changed = false;
  bool publish = false;
  int expectedBytes = 0;
  QString url;
};

// A frame is published only when its picture changed and at least 1/80 of
// its pixels carry ink, so the audience keeps the last page with content
// while a song clears its screen between pages.
CdgFramePublicationPlan planCdgFramePublication(int width, int height, qint64 byteCount, uint64_t byteLimit,
                                                int inkPixels, bool imageNotNull, bool providerAttached,
                                                uint64_t frameRevision, int64_t lastRevision,
                                                uint64_t rendererToken);

// The absolute path, U+0000, size, U+0000 and modification time in ms of
// an existing file; the path itself otherwise.
QString cdgPreviewCacheKey(const QString& path);

// The inkiest picture of the first 12 seconds as a PNG data URL; empty
// when none has enough ink or the file cannot be read.
QString cdgPosterDataUrl(const QString& path);

// Monotonic milliseconds shared by every frame of the process.
qint64 cdgFrameClockMilliseconds();

}  // namespace zarn::qtquick
