// C entries of the singers in rotation order.
#include <limits>
#include <span>

#include "context/core_context.h"
#include "context/core_thread_state.h"
#include "context/entry_guard.h"
#include "zarn/rotation.h"

using namespace zarn::core;

namespace {

// Positions follow the order of the singers vector, so the same n can mean another singer after a
// move or a deletion. Null marks a position out of range; a non-null pointer must not outlive the
// lock.
const Singer* singerAt(const zarn_core& core, int32_t n) noexcept {
    if (n < 0 || static_cast<size_t>(n) >= core.library.singers.size()) return nullptr;
    return &core.library.singers[static_cast<size_t>(n)];
}

}  // namespace

extern "C" {

// Text that readTextArgument refuses never reaches addSinger, and the answer is then 0, the same
// as the fallback.
int32_t zarn_core_add_singer(zarn_core* core, const char* name) noexcept {
    return lockedEntry(core, int32_t{0}, [&](zarn_core& c) {
        std::optional<std::string> text = readTextArgument(c, name);
        return text ? c.library.addSinger(std::move(*text)) : 0;
    });
}

int zarn_core_rename_singer(zarn_core* core, int32_t singer_id, const char* name) noexcept {
    return lockedEntry(core, 0, [&](zarn_core& c) {
        std::optional<std::string> text = readTextArgument(c, name);
        // The && binds tighter than the ?:, so the optional is dereferenced only when it holds
        // text. Refused text and a refused update both end as 0.
        return text && c.library.updateSinger(singer_id, std::move(*text)) ? 1 : 0;
    });
}

int zarn_core_delete_singer(zarn_core* core, int32_t singer_id) noexcept {
    return lockedEntry(core, 0, [&](zarn_core& c) { return c.library.deleteSinger(singer_id) ? 1 : 0; });
}

int zarn_core_move_singer_before(zarn_core* core, int32_t singer_id, int32_t before_singer_id) noexcept {
    return lockedEntry(core, 0,
                       [&](zarn_core& c) { return c.library.moveSingerBefore(singer_id, before_singer_id) ? 1 : 0; });
}

// Applies a whole new singer order in one step. The expected revision, singer, song and playback
// state go to the library under the same lock as the order; this entry only checks their plain
// ranges and does not compare them with the current state.
int zarn_core_apply_singer_order(zarn_core* core, const int32_t* singer_ids, int32_t count,
                                 uint64_t expected_rotation_revision, int32_t activate_entry_id,
                                 int32_t expected_current_singer_id, int32_t expected_current_song_id,
                                 int32_t expected_playback_state, int keep_current) noexcept {
    // Rules out null and a count below 1 before the cast to size_t, so the span built later has a
    // real array and a positive length within kSingerLimit.
    if (singer_ids == nullptr || count < 1 || static_cast<size_t>(count) > kSingerLimit) return 0;
    // Playback states 0, 1 and 2 pass; -1 becomes 4294967295 and is refused along with 3. The
    // entry id may be -1 or more, so -1 stays available as a special value.
    if (static_cast<uint32_t>(expected_playback_state) > 2 || activate_entry_id < -1) return 0;
    return lockedEntry(core, 0, [&](zarn_core& c) {
        // The span borrows the caller's array. The array must stay unchanged until the call
        // returns, since the ids are not copied here.
        std::span<const int32_t> order(singer_ids, static_cast<size_t>(count));
        return c.library.applySingerOrder(order, expected_rotation_revision, activate_entry_id,
                                          expected_current_singer_id, expected_current_song_id,
                                          expected_playback_state, keep_current != 0)
                   ? 1
                   : 0;
    });
}

int32_t zarn_core_singer_count(zarn_core* core) noexcept {
    return lockedEntry(core, int32_t{0}, [](zarn_core& c) { return static_cast<int32_t>(c.library.singers.size()); });
}

// Returns the id by which the rename, delete and move entries address a singer. Unlike the
// position n, it is not an index into the vector.
int32_t zarn_core_singer_id(zarn_core* core, int32_t n) noexcept {
    return lockedEntry(core, int32_t{0}, [&](zarn_core& c) {
        const Singer* singer = singerAt(c, n);
        return singer ? singer->id : 0;
    });
}

const char* zarn_core_singer_name(zarn_core* core, int32_t n) noexcept {
    return lockedEntry(core, "", [&](zarn_core& c) {
        const Singer* singer = singerAt(c, n);
        return singer ? returnText(singer->name) : "";
    });
}

// Pass this value back as expected_rotation_revision when applying an order built from the singers
// read earlier. It is 64 bits wide, so do not narrow it on the way.
uint64_t zarn_core_rotation_revision(zarn_core* core) noexcept {
    return lockedEntry(core, uint64_t{0}, [](zarn_core& c) { return c.library.rotationRevision; });
}

}  // extern "C"
