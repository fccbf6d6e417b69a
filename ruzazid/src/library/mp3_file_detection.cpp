/*
 * Lets the suffix decide first and reads ten bytes only when it does not; a file that cannot be
 * opened is then no MP3.
 */
#include "library/mp3_file_detection.h"

#include <QFile>
#include <QFileInfo>

namespace zarn::qtquick {

bool looksLikeMp3Start(const QByteArray& leading) {
  if (leading.startsWith("ID3")) return true;
  if (leading.size() < 4) return false;
  const auto b0 = static_cast<unsigned char>(leading[0]);
  const auto b1 = static_cast<unsigned char>(leading[1]);
  const auto b2 = static_cast<unsigned char>(leading[2]);
  // For FF FB 90 the second byte is at least E0, its version bits are 11 and layer bits 01, the
  // rate bits are 00 and 90 lies within the bitrate range, so it passes.
  const bool sync = b0 == 0xFF && b1 >= 0xE0;
  const bool version = ((b1 >> 3) & 0x3) != 0x1;  // 01 is reserved
  const bool layer = ((b1 >> 1) & 0x3) != 0x0;    // 00 is reserved
  const bool rate = ((b2 >> 2) & 0x3) != 0x3;     // 11 is reserved
  const bool bitrate = b2 >= 0x10 && b2 < 0xF0;   // index neither 0 nor 15
  return sync && version && layer && rate && bitrate;
}

bool isMp3File(const QString& path) {
  if (QFileInfo(path).suffix().compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0) return true;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  return looksLikeMp3Start(file.read(10));
}

}  // namespace zarn::qtquick
