// The container formats and codecs the decoder reads, by FFmpeg's display
// names in FFmpeg's own order. Asking opens FFmpeg's libraries, which cost
// tens of milliseconds the first time, so a caller that only wants them
// when playback has already paid for that says so.
#pragma once

#include <QStringList>

namespace zarn::qtquick {

struct MediaDecodeFormats {
  QStringList fileFormats;
  QStringList audioCodecs;
  QStringList videoCodecs;
};

enum class DecodeFormatQuery {
  OpenLibraries,
  // Empty lists while nothing has opened the libraries yet.
  IfAlreadyOpen,
};

MediaDecodeFormats mediaDecodeFormats(DecodeFormatQuery query);

}  // namespace zarn::qtquick
