// Small signal generators and a float WAV reader/writer for the DSP tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace zarn::dsp::testing {

// Returns interleaved samples with the same value in each channel of a frame. The phase is
// computed from the frame index instead of being summed up, so rounding errors do not build up
// over long signals.
inline std::vector<float> sine(double frequency, double amplitude, std::uint32_t rate, std::size_t frames,
                               std::uint32_t channels = 1) {
  std::vector<float> out(frames * channels);
  for (std::size_t f = 0; f < frames; ++f) {
    const float v = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * f / rate));
    for (std::uint32_t c = 0; c < channels; ++c) out[f * channels + c] = v;
  }
  return out;
}

// The length counts samples, so stereo callers pass frames times two. A fixed seed gives the same
// noise on each run, which keeps failures repeatable.
inline std::vector<float> noise(double amplitude, std::size_t samples, unsigned seed = 7) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> uniform(static_cast<float>(-amplitude), static_cast<float>(amplitude));
  std::vector<float> out(samples);
  for (float& x : out) x = uniform(generator);
  return out;
}

// A 10 ms burst of low tone every `intervalMs`, silence between.
inline std::vector<float> clickTrack(double intervalMs, double seconds, std::uint32_t rate) {
  const std::size_t frames = static_cast<std::size_t>(seconds * rate);
  std::vector<float> out(frames, 0.0f);
  // This is the loop's step, so the interval must span at least one sample. 500 ms at 48 kHz gives
  // 24000, and 1.1 seconds then hold clicks at 0, 24000 and 48000.
  const std::size_t period = static_cast<std::size_t>(intervalMs * rate / 1000.0);
  const std::size_t burst = rate * 10 / 1000;
  for (std::size_t start = 0; start < frames; start += period) {
    // The second condition cuts off a burst that would run past the end of the track.
    for (std::size_t i = 0; i < burst && start + i < frames; ++i) {
      out[start + i] = static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * 80.0 * i / rate));
    }
  }
  return out;
}

inline void writeWav(const std::filesystem::path& path, const std::vector<float>& samples, std::uint32_t rate,
                     std::uint16_t channels) {
  std::ofstream out(path, std::ios::binary);
  // Numbers are written in the host's byte order, which matches WAV on little-endian machines.
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const std::uint32_t bytes = static_cast<std::uint32_t>(samples.size() * 4);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8 for
  // the data header make 36.
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  // Format tag 3 means IEEE float samples.
  u16(3);
  u16(channels);
  u32(rate);
  u32(rate * channels * 4);
  u16(static_cast<std::uint16_t>(channels * 4));
  u16(32);
  out.write("data", 4);
  u32(bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

// Reads the data chunk of a 32-bit float WAV file.
inline std::vector<float> readWav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Skips the RIFF header. Walking the chunks from there copes with extra ones before the data, as
  // other programs may write them.
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    std::uint32_t size;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      // The stated size is limited to the bytes really present, so a truncated file yields the
      // samples it has.
      std::size_t usable = std::min<std::size_t>(size, bytes.size() - at - 8);
      std::vector<float> out(usable / 4);
      std::memcpy(out.data(), bytes.data() + at + 8, out.size() * 4);
      return out;
    }
    // Chunks are padded to an even length, and the pad byte is not part of the stated size.
    at += 8 + size + (size & 1);
  }
  return {};
}

inline double rms(const float* x, std::size_t n) {
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(x[i]) * x[i];
  // An empty range gives 0 instead of dividing by zero.
  return n ? std::sqrt(sum / n) : 0.0;
}

// Returns the raw status from system, not the exit code. On POSIX systems an exit code of 1
// arrives as 256.
inline int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Error output is mixed into the result, and a pipe that cannot be opened gives an empty string.
inline std::string capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// A fresh folder under the system's temporary folder, removed on exit.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn-dsp-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer.
    path_ = mkdtemp(pattern.data());
  }
  ~TemporaryFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace zarn::dsp::testing
