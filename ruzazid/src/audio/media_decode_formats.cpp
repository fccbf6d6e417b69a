/*
 * Collects the display names of FFmpeg's demuxers and its audio and video decoders, walking each
 * registry once. The lists stay empty when the libraries may not be opened or fail to load.
 */
#include "audio/media_decode_formats.h"

#include "audio/ffmpeg_library.h"

namespace zarn::qtquick {
namespace {

QString displayName(const char* longName, const char* name) {
  return QString::fromUtf8(longName != nullptr && *longName != '\0' ? longName : name);
}

}  // namespace

MediaDecodeFormats mediaDecodeFormats(DecodeFormatQuery query) {
  MediaDecodeFormats formats;
  // This check must come before ffmpegLibrary(), which would open the libraries.
  if (query == DecodeFormatQuery::IfAlreadyOpen && !ffmpegLibraryOpened()) return formats;
  if (!ffmpegLibrary().loaded) return formats;
  void* state = nullptr;
  while (const AVInputFormat* format = av_demuxer_iterate(&state)) {
    formats.fileFormats.append(displayName(format->long_name, format->name));
  }
  // The iterator keeps its place in state, so the codec walk must start again from null.
  state = nullptr;
  while (const AVCodec* codec = av_codec_iterate(&state)) {
    // The codec registry lists encoders too.
    if (av_codec_is_decoder(codec) == 0) continue;
    if (codec->type == AVMEDIA_TYPE_AUDIO) formats.audioCodecs.append(displayName(codec->long_name, codec->name));
    if (codec->type == AVMEDIA_TYPE_VIDEO) formats.videoCodecs.append(displayName(codec->long_name, codec->name));
  }
  return formats;
}

}  // namespace zarn::qtquick
