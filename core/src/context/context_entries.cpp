// C entries of the context's life and the karaoke ZIP identity handles.
#include <new>

#include "context/core_context.h"
#include "context/core_thread_state.h"
#include "context/entry_guard.h"
#include "zarn/core.h"

using namespace zarn::core;

extern "C" {

// An exception must not leave a noexcept C entry, as that would end the process; any failure gives
// null instead.
zarn_core* zarn_core_create(void) noexcept {
    try {
        return new zarn_core();
    } catch (...) {
        return nullptr;
    }
}

void zarn_core_free(zarn_core* core) noexcept {
    if (core == nullptr) return;
    // Must come before the delete, since it still needs the live context.
    forgetContextThreadState(*core);
    delete core;
}

const char* zarn_core_last_error(zarn_core* core) noexcept {
    if (core == nullptr) return "Invalid Zarn core";
    return lockedEntry(core, "", [](zarn_core& c) { return returnText(c.lastError); });
}

uint64_t zarn_core_library_revision(zarn_core* core) noexcept {
    return lockedEntry(core, uint64_t{0}, [](zarn_core& c) { return c.libraryRevision; });
}

// Index 0 is the audio member and 1 the graphics member; anything else returns 0 and leaves the
// output untouched. The name is not copied but points into the identity, so the caller must not
// free it.
int zarn_zip_identity_member(const zarn_zip_identity* identity, uint32_t index, zarn_zip_member* member) noexcept {
    if (identity == nullptr || !identity->identity || member == nullptr || index > 1) return 0;
    const ZipMember& source = index == 0 ? identity->identity->audio : identity->identity->graphics;
    member->name = source.name.c_str();
    member->crc32 = source.crc32;
    member->bytes = source.bytes;
    return 1;
}

void zarn_zip_identity_free(zarn_zip_identity* identity) noexcept { delete identity; }

}  // extern "C"
