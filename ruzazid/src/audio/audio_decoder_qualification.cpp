/*
 * Tests whether audio decodes to PCM that the core admits, and measures the quiet stretch at the
 * start of a track. The file and byte array functions check their input, then pass an open device
 * to qualifyAudioDevice, which scans decoded buffers through a callback. Without measuring, the
 * first buffer settles the answer; with it, buffers go on to an OpeningSilenceProbe until that has
 * finished. One function, asked by the decoder as it works, watches both cancellation and the
 * deadline, and a cancellation seen by the end of the scan replaces any other status.
 */
#include "audio/audio_decoder_qualification.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "audio/zarn_media_decoder.h"
#include "zarn/platform/path_status.h"
#include "zarn/record_admission.h"

namespace zarn::qtquick {
namespace {

constexpr qint64 kDeadlineMs = 5000;
constexpr qint64 kPollMs = 25;
constexpr qint64 kBufferByteLimit = 4194304;
constexpr qint64 kBufferDurationLimitUs = 2000000;
constexpr int kErrorTextLimit = 1024;

bool accepted(const QAudioBuffer& buffer) {
  if (!buffer.isValid() || buffer.frameCount() <= 0 || buffer.byteCount() > kBufferByteLimit ||
      buffer.duration() > kBufferDurationLimitUs)
    return false;
  const QAudioFormat format = buffer.format();
  const int bytesPerSample = format.bytesPerSample();
  // The size is 0 for an unknown sample format.
  if (bytesPerSample == 0) return false;
  PcmGeometry geometry{};
  // A negative value cast straight to unsigned would become a huge one, so it is raised to 0
  // first.
  geometry.sampleRate = static_cast<uint64_t>(std::max(format.sampleRate(), 0));
  geometry.channels = static_cast<uint64_t>(std::max(format.channelCount(), 0));
  geometry.bytesPerSample = static_cast<uint64_t>(bytesPerSample);
  geometry.frameCount = static_cast<uint64_t>(buffer.frameCount());
  geometry.byteCount = static_cast<uint64_t>(buffer.byteCount());
  return zarn_lib_pcm_geometry_admit(&geometry).reason == ZARN_REASON_ACCEPTED;
}

// The index counts single samples across all channels, not frames, so it is scaled by the sample
// width: Int16 sample 3 starts at byte 6.
double normalised(const QAudioBuffer& buffer, const QAudioFormat& format, qint64 index) {
  const char* data = buffer.constData<char>();
  switch (format.sampleFormat()) {
    case QAudioFormat::UInt8:
      return format.normalizedSampleValue(data + index);
    case QAudioFormat::Int16:
      return format.normalizedSampleValue(data + index * 2);
    case QAudioFormat::Int32:
      return format.normalizedSampleValue(data + index * 4);
    default:
      return reinterpret_cast<const float*>(data)[index];
  }
}

}  // namespace

// Splits the audio into windows of 10 ms and looks for three loud ones in a row, so a lone click
// does not end the silence. All counts live in the struct, so a window or a run may span several
// calls.
void OpeningSilenceProbe::feed(const float* samples, int64_t frames, int channels, int rate, int allowance) {
  if (!initialised) {
    sampleRate = rate;
    // At least one frame, since a rate below 100 would give 0 and the window would never fill; at
    // 48000 Hz it is 480. Rate and allowance are taken from the first call only.
    windowFrames = std::max(rate / 100, 1);
    allowanceMs = std::clamp(allowance, 0, 10000);
    initialised = true;
  }
  for (int64_t f = 0; f < frames && !finished; ++f) {
    double peak = 0;
    for (int c = 0; c < channels; ++c) {
      const double value = samples[f * channels + c];
      // Tested by hand because std::max(peak, NaN) returns peak and would hide the bad sample.
      if (!std::isfinite(value)) {
        peak = value;
        break;
      }
      peak = std::max(peak, std::fabs(value));
    }
    // Ends the measurement with the result still 0, and keeps a rate of 0 out of the division
    // below.
    if (!std::isfinite(peak) || sampleRate <= 0) {
      finished = true;
      return;
    }
    windowSum += peak * peak;
    ++framesInWindow;
    ++framesSeen;
    if (framesInWindow == windowFrames) {
      // Each frame counts with its loudest channel. The mean of the squares is compared, so the
      // limit matches a root mean square of 0.001.
      if (windowSum / windowFrames > 0.000001) {
        // The run starts where its first loud window began, not where the third one ended.
        if (loudWindows == 0) runStartFrame = framesSeen - windowFrames;
        if (++loudWindows == 3) {
          const double opening = static_cast<double>(runStartFrame) * 1000.0 / sampleRate;
          // With sound from frame 96000 at 48000 Hz the opening is 2000 ms, and an allowance of
          // 250 gives 1750. An opening of 290 ms counts as none, and an allowance longer than the
          // opening gives 0.
          resultMs = opening >= 300 ? std::max(0.0, opening - allowanceMs) : 0;
          finished = true;
        }
      } else {
        // A quiet window breaks the run, so the next loud one sets a new start.
        loudWindows = 0;
      }
      windowSum = 0;
      framesInWindow = 0;
    }
    // Gives up after 30 seconds of audio, 1440000 frames at 48000 Hz, leaving the result at 0. The
    // cast keeps the product from overflowing an int.
    if (!finished && framesSeen >= static_cast<int64_t>(sampleRate) * 30) finished = true;
  }
}

AudioDecoderQualification qualifyAudioDevice(QIODevice& device, const DecoderCancelled& cancelled, bool measure,
                                             int allowanceMs) {
  AudioDecoderQualification result;
  QElapsedTimer clock;
  clock.start();
  // An empty function means the caller cannot cancel; calling it would throw.
  const auto stop = [&cancelled] { return cancelled && cancelled(); };
  if (stop()) {
    result.status = AudioDecoderQualification::Cancelled;
    return result;
  }
  if (!ZarnMediaDecoder::decodingAvailable()) {
    result.detail = QStringLiteral("The installed multimedia backend cannot decode audio");
    return result;
  }

  bool cancelledSeen = false;
  bool deadlineSeen = false;
  qint64 nextPollMs = kPollMs;
  // FFmpeg asks this during the open and before every read.
  const std::function<bool()> interrupted = [&] {
    // Once true, the answer stays true and the caller's function is not asked again from here.
    if (cancelledSeen || deadlineSeen) return true;
    const qint64 now = clock.elapsed();
    if (now >= nextPollMs) {
      // Counted from now, not from the missed time: asked at 25 and next at 90 ms, it polls once
      // and then waits until 115.
      nextPollMs = now + kPollMs;
      if (stop()) cancelledSeen = true;
    }
    // A cancellation found in the same check wins over the deadline.
    if (!cancelledSeen && now >= kDeadlineMs) deadlineSeen = true;
    return cancelledSeen || deadlineSeen;
  };

  OpeningSilenceProbe probe;
  const ZarnMediaDecoder::BufferScan scan =
      ZarnMediaDecoder::scanBuffers(device, interrupted, [&](const QAudioBuffer& buffer) {
        const QAudioFormat format = buffer.format();
        if (accepted(buffer)) {
          result.status = AudioDecoderQualification::Qualified;
          result.sampleRate = format.sampleRate();
          result.channelCount = format.channelCount();
          result.frameCount = static_cast<int32_t>(buffer.frameCount());
        } else {
          result.detail = QStringLiteral("Decoded audio has unsupported or over-limit PCM geometry");
        }
        if (measure && result.status == AudioDecoderQualification::Qualified) {
          // Float samples go to the probe in place; other formats are first converted into a
          // temporary vector.
          if (format.sampleFormat() == QAudioFormat::Float) {
            probe.feed(buffer.constData<float>(), buffer.frameCount(), format.channelCount(), format.sampleRate(),
                       allowanceMs);
          } else {
            std::vector<float> samples(static_cast<size_t>(buffer.sampleCount()));
            for (qint64 i = 0; i < buffer.sampleCount(); ++i)
              samples[static_cast<size_t>(i)] = static_cast<float>(normalised(buffer, format, i));
            probe.feed(samples.data(), buffer.frameCount(), format.channelCount(), format.sampleRate(), allowanceMs);
          }
          if (!probe.finished) return false;
          result.openingSilenceMs = probe.resultMs;
        }
        return true;
      });

  switch (scan.ending) {
    case ZarnMediaDecoder::BufferScan::Taken:
      break;
    case ZarnMediaDecoder::BufferScan::Interrupted:
      if (deadlineSeen && !cancelledSeen)
        result.detail = QStringLiteral("Audio decoder did not produce a buffer within five seconds");
      break;
    case ZarnMediaDecoder::BufferScan::Failed:
      result.detail = scan.detail.isEmpty() ? QStringLiteral("Audio decoding failed") : scan.detail.left(kErrorTextLimit);
      break;
    case ZarnMediaDecoder::BufferScan::EndOfInput:
      // Reaching the end while measuring is no failure once a buffer has qualified: the track was
      // too short or too quiet for the probe to finish, and the silence stays 0.
      if (!measure || result.status != AudioDecoderQualification::Qualified)
        result.detail = QStringLiteral("Audio contains no decodable PCM frames");
      break;
  }
  // Asked once more, since the caller may have cancelled after the last poll; this overrides even
  // a qualified result.
  if (cancelledSeen || stop()) {
    result.status = AudioDecoderQualification::Cancelled;
    result.detail.clear();
  }
  result.elapsedMs = static_cast<double>(clock.nsecsElapsed()) / 1000000.0;
  return result;
}

AudioDecoderQualification qualifyAudioFile(const QString& path, const DecoderCancelled& cancelled) {
  AudioDecoderQualification result;
  if (cancelled && cancelled()) {
    result.status = AudioDecoderQualification::Cancelled;
    return result;
  }
  const std::filesystem::path native(path.toStdString());
  const platform::PathStatus facts = platform::pathStatusNoFollow(native);
  QFile file(path);
  // The tests run left to right, so a path that is not a regular file, such as a pipe whose
  // opening could block, is never opened. Comparing the opened file's size with the earlier one
  // catches a file swapped in between.
  if (facts.kind != platform::PathStatus::RegularFile || facts.stamp.size == 0 ||
      facts.stamp.size > static_cast<uint64_t>(kQualifiedAudioByteLimit) || !file.open(QIODevice::ReadOnly) ||
      static_cast<uint64_t>(file.size()) != facts.stamp.size) {
    result.detail = QStringLiteral("Audio must be a readable regular nonsymlink file within the 256 MiB playback limit");
    return result;
  }
  result = qualifyAudioDevice(file, cancelled, false, 0);
  // The decoder may have read a file that was still being written, so the open file and the path
  // are both measured again and a changed size turns the result into Failed. After a cancellation
  // there is no result to protect.
  if (result.status != AudioDecoderQualification::Cancelled) {
    const platform::PathStatus after = platform::pathStatusNoFollow(native);
    if (static_cast<uint64_t>(file.size()) != facts.stamp.size || after.kind != platform::PathStatus::RegularFile ||
        after.stamp.size != facts.stamp.size) {
      result.status = AudioDecoderQualification::Failed;
      result.detail = QStringLiteral("Audio changed during decoder qualification");
    }
  }
  return result;
}

AudioDecoderQualification qualifyPreparedAudio(const QByteArray& bytes, const DecoderCancelled& cancelled) {
  AudioDecoderQualification result;
  if (cancelled && cancelled()) {
    result.status = AudioDecoderQualification::Cancelled;
    return result;
  }
  if (bytes.isEmpty() || bytes.size() > kQualifiedAudioByteLimit) {
    result.detail = QStringLiteral("Prepared audio must be nonempty and within the 256 MiB playback limit");
    return result;
  }
  QByteArray shared = bytes;  // shares the caller's bytes, never copies them
  // QBuffer keeps a pointer to the array, so shared is declared first and outlives it.
  QBuffer device(&shared);
  if (!device.open(QIODevice::ReadOnly)) {
    result.detail = QStringLiteral("Cannot open prepared audio");
    return result;
  }
  return qualifyAudioDevice(device, cancelled, false, 0);
}

AudioDecoderQualification measureOpeningSilence(const QByteArray& bytes, const DecoderCancelled& cancelled,
                                                int allowanceMs) {
  AudioDecoderQualification result;
  // Input refused here comes back as Failed without a detail text, and with a silence of 0.
  if (bytes.isEmpty() || bytes.size() > kQualifiedAudioByteLimit) return result;
  QByteArray shared = bytes;
  QBuffer device(&shared);
  if (!device.open(QIODevice::ReadOnly)) return result;
  return qualifyAudioDevice(device, cancelled, true, allowanceMs);
}

}  // namespace zarn::qtquick
