// FFmpeg's libraries, opened on the first decode rather than at exec:
// linked directly they bring ~90 libraries whose relocation alone costs
// every start of the program, command modes included, tens of
// milliseconds. The decoder includes this after FFmpeg's headers; its calls
// then go through the table, which answers failures (null, an error code,
// nothing) when the libraries cannot be opened.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#define ZARN_FFMPEG_FUNCTIONS(X)                                                                                       \
  X(avutil, av_log_set_level)                                                                                          \
  X(avutil, av_malloc)                                                                                                 \
  X(avutil, av_free)                                                                                                   \
  X(avutil, av_freep)                                                                                                  \
  X(avutil, av_rescale_q)                                                                                              \
  X(avutil, av_frame_alloc)                                                                                            \
  X(avutil, av_frame_free)                                                                                             \
  X(avutil, av_frame_unref)                                                                                            \
  X(avutil, av_channel_layout_default)                                                                                 \
  X(avutil, av_channel_layout_copy)                                                                                    \
  X(avutil, av_channel_layout_uninit)                                                                                  \
  X(swresample, swr_alloc_set_opts2)                                                                                   \
  X(swresample, swr_init)                                                                                              \
  X(swresample, swr_free)                                                                                              \
  X(swresample, swr_convert)                                                                                           \
  X(swresample, swr_get_out_samples)                                                                                   \
  X(avcodec, av_codec_iterate)                                                                                         \
  X(avcodec, av_codec_is_decoder)                                                                                      \
  X(avcodec, av_packet_alloc)                                                                                          \
  X(avcodec, av_packet_free)                                                                                           \
  X(avcodec, av_packet_unref)                                                                                          \
  X(avcodec, avcodec_alloc_context3)                                                                                   \
  X(avcodec, avcodec_free_context)                                                                                     \
  X(avcodec, avcodec_parameters_to_context)                                                                            \
  X(avcodec, avcodec_open2)                                                                                            \
  X(avcodec, avcodec_send_packet)                                                                                      \
  X(avcodec, avcodec_receive_frame)                                                                                    \
  X(avcodec, avcodec_flush_buffers)                                                                                    \
  X(avformat, avformat_alloc_context)                                                                                  \
  X(avformat, avformat_open_input)                                                                                     \
  X(avformat, avformat_find_stream_info)                                                                               \
  X(avformat, avformat_close_input)                                                                                    \
  X(avformat, av_find_best_stream)                                                                                     \
  X(avformat, av_read_frame)                                                                                           \
  X(avformat, av_seek_frame)                                                                                           \
  X(avformat, avio_alloc_context)                                                                                      \
  X(avformat, avio_context_free)                                                                                       \
  X(avformat, av_demuxer_iterate)

namespace zarn::qtquick {

struct FfmpegLibrary {
// X(avutil, av_malloc) becomes a member av_malloc with the exact pointer type of the declared
// function, so signatures follow FFmpeg's headers. The leading :: picks the global function rather
// than the member of the same name.
#define ZARN_FFMPEG_MEMBER(library, name) decltype(&::name) name = nullptr;
  ZARN_FFMPEG_FUNCTIONS(ZARN_FFMPEG_MEMBER)
#undef ZARN_FFMPEG_MEMBER
  bool loaded = false;
};

// Opened once per process, on first use, from any thread.
const FfmpegLibrary& ffmpegLibrary();
// Whether a first use has opened (or tried to open) the libraries.
bool ffmpegLibraryOpened();

}  // namespace zarn::qtquick

#ifndef ZARN_FFMPEG_LIBRARY_DEFINITION
// These defines must follow the struct and the list, which need the plain names; the source that
// fills the table switches them off for the same reason. Inside its own replacement a macro name
// is not expanded again, so the member access after the dot stays intact. Callers write the names
// unqualified, because ::av_free would expand to invalid code. The defines take no parameters, so
// a name passed as a function pointer also comes from the table. Whichever call runs first opens
// the libraries.
#define av_log_set_level (::zarn::qtquick::ffmpegLibrary().av_log_set_level)
// Memory from here must go back through av_free or av_freep, not through free() or delete.
#define av_malloc (::zarn::qtquick::ffmpegLibrary().av_malloc)
#define av_free (::zarn::qtquick::ffmpegLibrary().av_free)
// Takes the address of the pointer and sets it to null, so a repeated call is harmless.
#define av_freep (::zarn::qtquick::ffmpegLibrary().av_freep)
// Its result has no error value of its own, so a caller relies on an earlier allocation or open
// having failed when the libraries are missing.
#define av_rescale_q (::zarn::qtquick::ffmpegLibrary().av_rescale_q)
// Null stands for both exhausted memory and missing libraries, so one check covers the two.
#define av_frame_alloc (::zarn::qtquick::ffmpegLibrary().av_frame_alloc)
#define av_frame_free (::zarn::qtquick::ffmpegLibrary().av_frame_free)
#define av_frame_unref (::zarn::qtquick::ffmpegLibrary().av_frame_unref)
#define av_channel_layout_default (::zarn::qtquick::ffmpegLibrary().av_channel_layout_default)
// A copied layout may own memory and is released with av_channel_layout_uninit.
#define av_channel_layout_copy (::zarn::qtquick::ffmpegLibrary().av_channel_layout_copy)
#define av_channel_layout_uninit (::zarn::qtquick::ffmpegLibrary().av_channel_layout_uninit)
#define swr_alloc_set_opts2 (::zarn::qtquick::ffmpegLibrary().swr_alloc_set_opts2)
#define swr_init (::zarn::qtquick::ffmpegLibrary().swr_init)
#define swr_free (::zarn::qtquick::ffmpegLibrary().swr_free)
// Returns samples per channel, or a negative code that must be ruled out before the value is used
// as a count.
#define swr_convert (::zarn::qtquick::ffmpegLibrary().swr_convert)
#define swr_get_out_samples (::zarn::qtquick::ffmpegLibrary().swr_get_out_samples)
#define av_codec_iterate (::zarn::qtquick::ffmpegLibrary().av_codec_iterate)
#define av_codec_is_decoder (::zarn::qtquick::ffmpegLibrary().av_codec_is_decoder)
#define av_packet_alloc (::zarn::qtquick::ffmpegLibrary().av_packet_alloc)
#define av_packet_free (::zarn::qtquick::ffmpegLibrary().av_packet_free)
#define av_packet_unref (::zarn::qtquick::ffmpegLibrary().av_packet_unref)
#define avcodec_alloc_context3 (::zarn::qtquick::ffmpegLibrary().avcodec_alloc_context3)
#define avcodec_free_context (::zarn::qtquick::ffmpegLibrary().avcodec_free_context)
#define avcodec_parameters_to_context (::zarn::qtquick::ffmpegLibrary().avcodec_parameters_to_context)
#define avcodec_open2 (::zarn::qtquick::ffmpegLibrary().avcodec_open2)
#define avcodec_send_packet (::zarn::qtquick::ffmpegLibrary().avcodec_send_packet)
#define avcodec_receive_frame (::zarn::qtquick::ffmpegLibrary().avcodec_receive_frame)
#define avcodec_flush_buffers (::zarn::qtquick::ffmpegLibrary().avcodec_flush_buffers)
#define avformat_alloc_context (::zarn::qtquick::ffmpegLibrary().avformat_alloc_context)
#define avformat_open_input (::zarn::qtquick::ffmpegLibrary().avformat_open_input)
#define avformat_find_stream_info (::zarn::qtquick::ffmpegLibrary().avformat_find_stream_info)
// Does not free an I/O context the caller supplied; that one needs avio_context_free.
#define avformat_close_input (::zarn::qtquick::ffmpegLibrary().avformat_close_input)
#define av_find_best_stream (::zarn::qtquick::ffmpegLibrary().av_find_best_stream)
#define av_read_frame (::zarn::qtquick::ffmpegLibrary().av_read_frame)
#define av_seek_frame (::zarn::qtquick::ffmpegLibrary().av_seek_frame)
// The buffer passed in must come from av_malloc, since FFmpeg may free and replace it; release the
// context's current buffer, not the pointer first passed.
#define avio_alloc_context (::zarn::qtquick::ffmpegLibrary().avio_alloc_context)
#define avio_context_free (::zarn::qtquick::ffmpegLibrary().avio_context_free)
// Ends at once without the libraries, like av_codec_iterate.
#define av_demuxer_iterate (::zarn::qtquick::ffmpegLibrary().av_demuxer_iterate)
#endif
