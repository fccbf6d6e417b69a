// Small rules about media paths that the media source and the decks share.
#pragma once

#include <QString>

namespace zarn::qtquick {

// Video files (by suffix, any case) that play from their file when they
// have no CD+G graphics.
bool isVideoMediaPath(const QString& path);
// Both non-empty and naming the same absolute file.
bool sameAbsoluteFilePath(const QString& first, const QString& second);
// The file name alone, as traces show it (never the folders).
QString traceFileName(const QString& path);

}  // namespace zarn::qtquick
