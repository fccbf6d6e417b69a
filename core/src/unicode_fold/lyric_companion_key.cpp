/*
 * Hands a folded name across the C boundary as an owned handle. The entry folds the name, stores
 * the address and length of the key's bytes in the caller's slot and returns the handle, which the
 * caller must give back to the free function. The C++ adapter copies the bytes out and frees the
 * handle itself.
 */
#include "unicode_fold/lyric_companion_key.h"

#include <memory>
#include <stdexcept>

#include "boundary/view_check.h"
#include "unicode_fold/unicode_fold.h"
#include "zarn/unicode_fold.h"

struct zarn_companion_key {
    std::string bytes;
};

namespace zarn::core {
namespace {

// The entry's output slot: key address, key length.
struct CompanionKeySlot {
    uint64_t data;
    uint64_t length;
};

}  // namespace

std::string lyricCompanionKey(const char* stem, uint64_t length) {
    uint64_t slot[2] = {0, 0};
    // The slot points into the handle, so the handle must live until the returned string has been
    // copied.
    std::unique_ptr<zarn_companion_key, decltype(&zarn_lib_companion_key_free)> key(
        zarn_lib_companion_key(stem, length, slot), &zarn_lib_companion_key_free);
    const char* data = reinterpret_cast<const char*>(static_cast<uintptr_t>(slot[0]));
    if (!key || (slot[1] != 0 && data == nullptr))
        throw std::invalid_argument("companion key entry rejected the byte range");
    return slot[1] == 0 ? std::string() : std::string(data, slot[1]);
}

}  // namespace zarn::core

using namespace zarn::core;

extern "C" zarn_companion_key* zarn_lib_companion_key(const char* name, uint64_t length,
                                                      uint64_t* slot) noexcept {
    auto* keySlot = reinterpret_cast<CompanionKeySlot*>(slot);
    if (!viewWellFormed(name, length) || !slotWellFormed(keySlot) ||
        viewsOverlap(name, length, slot, sizeof(CompanionKeySlot)))
        return nullptr;
    try {
        auto key = std::make_unique<zarn_companion_key>();
        if (length != 0) key->bytes = fold_bytes(std::string_view(name, length));
        // The bytes are owned by the heap object, so this address stays valid after release()
        // until the key is freed.
        keySlot->data = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key->bytes.data()));
        keySlot->length = key->bytes.size();
        return key.release();
    } catch (...) {
        return nullptr;
    }
}

extern "C" void zarn_lib_companion_key_free(zarn_companion_key* key) noexcept { delete key; }
