// Whether the platform decoder can turn a piece of audio into PCM the core
// accepts: decoded only until its first buffer (interleaved float, as the
// route gets it), whose geometry is checked, within a 5 s deadline and a
// 25 ms cancellation poll. The same routine can instead keep decoding to
// measure the silence at the start of a track.
//
// Each call owns its decoder and runs on the calling thread; nothing
// survives between calls.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class QIODevice;

namespace zarn::qtquick {

struct AudioDecoderQualification {
  enum Status : int32_t { Qualified = 0, Failed = 1, Cancelled = 2 };
  int32_t status = Failed;
  QString detail;  // why it failed; empty when qualified or cancelled
  int32_t sampleRate = 0;
  int32_t channelCount = 0;
  int32_t frameCount = 0;
  double elapsedMs = 0;         // 0 when the decoder never started
  double openingSilenceMs = 0;  // only from measureOpeningSilence
};

using DecoderCancelled = std::function<bool()>;

inline constexpr qint64 kQualifiedAudioByteLimit = 268435456;  // 256 MiB

// The measurement of the opening silence, fed buffer by buffer.
struct OpeningSilenceProbe {
  int32_t sampleRate = 0;
  int32_t windowFrames = 0;
  int32_t allowanceMs = 0;
  int32_t framesInWindow = 0;
  int32_t loudWindows = 0;
  int64_t framesSeen = 0;
  int64_t runStartFrame = 0;
  double windowSum = 0;
  double resultMs = 0;
  bool finished = false;
  bool initialised = false;

  // `samples` are interleaved normalised values.
  void feed(const float* samples, int64_t frames, int channels, int sampleRate, int allowance);
};

AudioDecoderQualification qualifyAudioFile(const QString& path, const DecoderCancelled& cancelled);
AudioDecoderQualification qualifyPreparedAudio(const QByteArray& bytes, const DecoderCancelled& cancelled);
AudioDecoderQualification measureOpeningSilence(const QByteArray& bytes, const DecoderCancelled& cancelled,
                                                int allowanceMs);
// The shared routine over an open read-only device.
AudioDecoderQualification qualifyAudioDevice(QIODevice& device, const DecoderCancelled& cancelled, bool measure,
                                             int allowanceMs);

}  // namespace zarn::qtquick
