// CD+G packet streams made by the tests: a colour table, then a page of
// tiles drawn every packet (300 a second), cleared every few seconds, after
// an optional stretch of empty packets.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

namespace cdg_fixture {

inline QByteArray packet(uint8_t instruction, std::vector<uint8_t> data) {
  data.resize(16, 0);
  QByteArray bytes(24, '\0');
  bytes[0] = 9;
  bytes[1] = static_cast<char>(instruction);
  for (int i = 0; i < 16; ++i) bytes[4 + i] = static_cast<char>(data[static_cast<size_t>(i)]);
  return bytes;
}

// `seconds` of stream; the first `blankSeconds` carry no graphics.
inline QByteArray denseStream(int seconds, int blankSeconds = 0, uint32_t seed = 7) {
  QByteArray stream;
  uint32_t state = seed;
  auto next = [&state](uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  };
  const int total = seconds * 300;
  for (int index = 0; index < total; ++index) {
    if (index < blankSeconds * 300) {
      stream += QByteArray(24, '\0');
      continue;
    }
    const int local = index - blankSeconds * 300;
    if (local == 0) {
      std::vector<uint8_t> table;
      for (int c = 0; c < 8; ++c) {
        const int r = (c * 5 + 3) % 16, g = (c * 7 + 1) % 16, b = (c * 11 + 9) % 16;
        table.push_back(static_cast<uint8_t>((r << 2) | (g >> 2)));
        table.push_back(static_cast<uint8_t>(((g & 3) << 4) | b));
      }
      stream += packet(30, table);
    } else if (local % 900 == 1) {
      stream += packet(1, {static_cast<uint8_t>(next(8)), 0});  // a new page
    } else {
      std::vector<uint8_t> tile{static_cast<uint8_t>(next(8)), static_cast<uint8_t>(next(8)),
                                static_cast<uint8_t>(next(18)), static_cast<uint8_t>(next(50))};
      for (int row = 0; row < 12; ++row) tile.push_back(static_cast<uint8_t>(next(64)));
      stream += packet(6, tile);
    }
  }
  return stream;
}

inline bool write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// FFmpeg's CD+G decode: one picture per graphics packet, keyed by packet
// index, as RGBA. FFmpeg's RGBA conversion loses the palette after
// scrolls, so its paletted output is looked up here.
inline std::map<int64_t, QImage> ffmpegFrames(const QString& path) {
  std::map<int64_t, QImage> frames;
  QProcess probe;
  probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                          QStringLiteral("v"), QStringLiteral("-show_entries"), QStringLiteral("frame=pts"),
                                          QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
  probe.waitForFinished(60000);
  std::vector<int64_t> stamps;
  for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
    if (!line.trimmed().isEmpty()) stamps.push_back(line.trimmed().toLongLong());
  }
  QProcess decode;
  decode.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                          QStringLiteral("-fps_mode"), QStringLiteral("passthrough"),
                                          QStringLiteral("-pix_fmt"), QStringLiteral("pal8"), QStringLiteral("-f"),
                                          QStringLiteral("rawvideo"), QStringLiteral("-")});
  decode.waitForFinished(120000);
  const QByteArray raw = decode.readAllStandardOutput();
  constexpr int kPixels = 300 * 216;
  constexpr int kFrame = kPixels + 1024;
  for (size_t i = 0; i < stamps.size() && static_cast<qsizetype>((i + 1) * kFrame) <= raw.size(); ++i) {
    const auto* data = reinterpret_cast<const uint8_t*>(raw.constData()) + i * kFrame;
    QImage image(300, 216, QImage::Format_RGBA8888);
    for (int p = 0; p < kPixels; ++p) {
      const uint8_t* argb = data + kPixels + 4 * data[p];
      uchar* out = image.bits() + 4 * p;
      out[0] = argb[2];
      out[1] = argb[1];
      out[2] = argb[0];
      out[3] = 255;
    }
    frames[stamps[i]] = image;
  }
  return frames;
}

// FFmpeg's picture after packets 0..packet: its last frame stamped at or before it.
inline QImage ffmpegPictureAt(const std::map<int64_t, QImage>& frames, int64_t packet) {
  auto it = frames.upper_bound(packet);
  if (it == frames.begin()) return {};
  return std::prev(it)->second;
}

}  // namespace cdg_fixture
