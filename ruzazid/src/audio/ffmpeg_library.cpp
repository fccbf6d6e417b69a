#define ZARN_FFMPEG_LIBRARY_DEFINITION
#include "audio/ffmpeg_library.h"

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <type_traits>

extern "C" {
#include <libavcodec/version_major.h>
#include <libavformat/version_major.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
#include <libswresample/version_major.h>
}

namespace zarn::qtquick {
namespace {

// What a call answers when the libraries could not be opened: the
// decoder then fails the way it fails on any refused allocation or open.
template <typename>
struct Missing;
template <typename Result, typename... Arguments>
struct Missing<Result (*)(Arguments...)> {
  static Result call(Arguments...) {
    if constexpr (std::is_void_v<Result>) {
      return;
    } else if constexpr (std::is_pointer_v<Result>) {
      return nullptr;
    } else {
      return static_cast<Result>(AVERROR(ENOSYS));
    }
  }
};

// The soname of the major version these headers were written for.
constexpr const char* kAvutil = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
constexpr const char* kSwresample = "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR);
constexpr const char* kAvcodec = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kAvformat = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);

FfmpegLibrary open() {
  FfmpegLibrary table;
#define ZARN_FFMPEG_MISSING(library, name) table.name = &Missing<decltype(&::name)>::call;
  ZARN_FFMPEG_FUNCTIONS(ZARN_FFMPEG_MISSING)
#undef ZARN_FFMPEG_MISSING
  // Kept open for the life of the process.
  void* avutil = ::dlopen(kAvutil, RTLD_NOW | RTLD_LOCAL);
  void* swresample = ::dlopen(kSwresample, RTLD_NOW | RTLD_LOCAL);
  void* avcodec = ::dlopen(kAvcodec, RTLD_NOW | RTLD_LOCAL);
  void* avformat = ::dlopen(kAvformat, RTLD_NOW | RTLD_LOCAL);
  if (avutil == nullptr || swresample == nullptr || avcodec == nullptr || avformat == nullptr) return table;
  FfmpegLibrary found;
  bool complete = true;
#define ZARN_FFMPEG_RESOLVE(library, name)                                           \
  found.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name));         \
  complete = complete && found.name != nullptr;
  ZARN_FFMPEG_FUNCTIONS(ZARN_FFMPEG_RESOLVE)
#undef ZARN_FFMPEG_RESOLVE
  if (!complete) return table;
  found.loaded = true;
  // FFmpeg's warnings about timestamps of skipped priming samples are noise
  // on standard error; real failures come back as values.
  found.av_log_set_level(AV_LOG_ERROR);
  return found;
}

}  // namespace

namespace {
std::atomic<bool> opened{false};
}  // namespace

const FfmpegLibrary& ffmpegLibrary() {
  static const FfmpegLibrary table = [] {
    FfmpegLibrary found = open();
    opened.store(true);
    return found;
  }();
  return table;
}

bool ffmpegLibraryOpened() { return opened.load(); }

}  // namespace zarn::qtquick
