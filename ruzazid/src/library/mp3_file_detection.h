// Whether a file is taken for an MP3: by its ".mp3" suffix (any case)
// without opening it, else by an ID3v2 header or an MPEG audio frame header
// in its first bytes.
#pragma once

#include <QByteArray>
#include <QString>

namespace zarn::qtquick {

bool isMp3File(const QString& path);
// The content test alone, over a file's first bytes.
bool looksLikeMp3Start(const QByteArray& leading);

}  // namespace zarn::qtquick
