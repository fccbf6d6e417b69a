/* The CD+G renderer handle: turns a ".cdg" graphics file into the 300 x 216
 * picture the audience screen shows at a media time, with seek checkpoints
 * so that seeking backwards replays at most one stretch of the stream.
 *
 * No context and no lock: use one renderer from one thread at a time
 * (loading, preparing and rendering all change it). The pixel buffer is
 * allocated once at creation and lives until zarn_cdg_renderer_free. */
#ifndef ZARN_CDG_RENDERER_H
#define ZARN_CDG_RENDERER_H

#include <stdint.h>

#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

typedef struct zarn_cdg_renderer zarn_cdg_renderer;

/* A renderer with nothing loaded (black, transparent picture); null when
 * memory runs out. Free with zarn_cdg_renderer_free. */
ZARN_CORE_API zarn_cdg_renderer* zarn_cdg_renderer_create(void) ZARN_NOEXCEPT;
/* Null is ignored. */
ZARN_CORE_API void zarn_cdg_renderer_free(zarn_cdg_renderer* renderer) ZARN_NOEXCEPT;

/* 1 when the file at `path` (NUL-terminated UTF-8, at most 32,768 bytes) was
 * loaded: a regular file of 1 byte to 64 MiB holding at least one whole
 * 24-byte packet. 0 otherwise; after a failed read the renderer is not
 * loaded, after a refused path it is left as it was. */
ZARN_CORE_API int zarn_cdg_renderer_load_file(zarn_cdg_renderer* renderer, const char* path) ZARN_NOEXCEPT;

/* Renders the whole stream once to store the seek checkpoints, then shows
 * time 0. `cancel(user)` is asked before each stretch of packets; a non-zero
 * answer stops (the checkpoints made so far stay). 1 when done, 0 when not
 * loaded or cancelled. A null callback never cancels. */
ZARN_CORE_API int zarn_cdg_renderer_prepare_seek_checkpoints(zarn_cdg_renderer* renderer, int (*cancel)(void*),
                                                             void* user) ZARN_NOEXCEPT;

/* Brings the picture to `seconds` of media time (NaN, infinite or negative
 * count as 0); 300 packets a second. 1 rendered, 0 not loaded. */
ZARN_CORE_API int zarn_cdg_renderer_render_to(zarn_cdg_renderer* renderer, double seconds) ZARN_NOEXCEPT;
/* As render_to, but within the last `lead` fraction (0 to 0.25) of a page's
 * drawing the finished page is shown. */
ZARN_CORE_API int zarn_cdg_renderer_render_with_lead(zarn_cdg_renderer* renderer, double seconds,
                                                     double lead) ZARN_NOEXCEPT;

/* The picture: R, G, B, A per pixel, 300 pixels (1200 bytes) a row. */
ZARN_CORE_API const uint8_t* zarn_cdg_renderer_pixels(const zarn_cdg_renderer* renderer) ZARN_NOEXCEPT;
/* 259200; 0 for null. */
ZARN_CORE_API int32_t zarn_cdg_renderer_pixels_size(const zarn_cdg_renderer* renderer) ZARN_NOEXCEPT;
/* 300 and 216; 0 for null. */
ZARN_CORE_API int32_t zarn_cdg_frame_width(const zarn_cdg_renderer* renderer) ZARN_NOEXCEPT;
ZARN_CORE_API int32_t zarn_cdg_frame_height(const zarn_cdg_renderer* renderer) ZARN_NOEXCEPT;
/* Grows whenever a render changed at least one pixel. */
ZARN_CORE_API uint64_t zarn_cdg_renderer_frame_revision(const zarn_cdg_renderer* renderer) ZARN_NOEXCEPT;
/* Pixels whose colour differs from the picture's most frequent colour. */
ZARN_CORE_API int32_t zarn_cdg_renderer_ink_pixel_count(const zarn_cdg_renderer* renderer) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
