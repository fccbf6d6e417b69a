// C entries of the CD+G renderer handle over the core's CdgRenderer.
#include <filesystem>
#include <new>

#include "cdg/cdg_renderer.h"
#include "context/entry_guard.h"
#include "zarn/cdg_renderer.h"

// Holds the renderer by value, so both are created and destroyed together.
struct zarn_cdg_renderer {
    zarn::core::CdgRenderer renderer;
};

using zarn::core::CdgRenderer;

namespace {

// Runs `body` on the handle's renderer and turns its answer into a C result. A null handle, a
// false answer and an exception all give 0, so the caller cannot tell them apart. Exceptions must
// stop here, because leaving a noexcept function would end the program.
template <typename Body>
int operating(zarn_cdg_renderer* handle, Body&& body) noexcept {
    if (handle == nullptr) return 0;
    try {
        return body(handle->renderer) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace

extern "C" {

zarn_cdg_renderer* zarn_cdg_renderer_create(void) noexcept {
    try {
        // Both the allocation and the renderer's constructor may throw; either way the caller gets
        // null.
        return new zarn_cdg_renderer();
    } catch (...) {
        return nullptr;
    }
}

void zarn_cdg_renderer_free(zarn_cdg_renderer* renderer) noexcept { delete renderer; }

int zarn_cdg_renderer_load_file(zarn_cdg_renderer* renderer, const char* path) noexcept {
    return operating(renderer, [&](CdgRenderer& r) {
        // Done inside the guarded body, so a failure while building the string or the path also
        // becomes 0.
        std::optional<std::string> text = zarn::core::boundedPath(path);
        if (!text) return false;
        return r.loadFile(std::filesystem::path(*text));
    });
}

int zarn_cdg_renderer_prepare_seek_checkpoints(zarn_cdg_renderer* renderer, int (*cancel)(void*),
                                               void* user) noexcept {
    return operating(renderer, [&](CdgRenderer& r) {
        // Without a callback the work is never cancelled; with one, a nonzero return asks for it
        // to stop. `user` is handed back as it came.
        return r.prepareSeekCheckpoints([&] { return cancel != nullptr && cancel(user) != 0; });
    });
}

int zarn_cdg_renderer_render_to(zarn_cdg_renderer* renderer, double seconds) noexcept {
    return operating(renderer, [&](CdgRenderer& r) { return r.renderTo(seconds); });
}

int zarn_cdg_renderer_render_with_lead(zarn_cdg_renderer* renderer, double seconds, double lead) noexcept {
    return operating(renderer, [&](CdgRenderer& r) { return r.renderToWithPageLead(seconds, lead); });
}

const uint8_t* zarn_cdg_renderer_pixels(const zarn_cdg_renderer* renderer) noexcept {
    return renderer ? renderer->renderer.pixels() : nullptr;
}

// The size belongs to the class, not to one renderer, so the handle only decides between it and 0.
int32_t zarn_cdg_renderer_pixels_size(const zarn_cdg_renderer* renderer) noexcept {
    return renderer ? static_cast<int32_t>(CdgRenderer::pixelsSize()) : 0;
}

// The CD+G frame is a fixed 300 by 216 pixels, so these two entries do not ask the renderer.
int32_t zarn_cdg_frame_width(const zarn_cdg_renderer* renderer) noexcept { return renderer ? 300 : 0; }

int32_t zarn_cdg_frame_height(const zarn_cdg_renderer* renderer) noexcept { return renderer ? 216 : 0; }

uint64_t zarn_cdg_renderer_frame_revision(const zarn_cdg_renderer* renderer) noexcept {
    return renderer ? renderer->renderer.renderGeneration() : 0;
}

int32_t zarn_cdg_renderer_ink_pixel_count(const zarn_cdg_renderer* renderer) noexcept {
    return renderer ? static_cast<int32_t>(renderer->renderer.inkPixelCount()) : 0;
}

}  // extern "C"
