// C entries of the current performance, advance and playback state.
#include <span>

#include "context/core_context.h"
#include "context/core_thread_state.h"
#include "context/entry_guard.h"
#include "zarn/rotation.h"

using namespace zarn::core;

namespace {

// Zero stands alike for no current entry, a null core and an exception. `read` runs while the lock
// is held.
template <typename Read>
int32_t currentNumber(zarn_core* core, Read read) noexcept {
    return lockedEntry(core, int32_t{0}, [&](zarn_core& c) { return c.library.current ? read(*c.library.current) : 0; });
}

template <typename Read>
const char* currentText(zarn_core* core, Read read) noexcept {
    // The field is copied into the thread's buffer before the lock is released, so the returned
    // pointer does not depend on the entry staying current. Without that copy, another thread's
    // advance could free the text while the caller reads it.
    return lockedEntry(core, "", [&](zarn_core& c) {
        return c.library.current ? returnText(read(*c.library.current)) : "";
    });
}

}  // namespace

extern "C" {

// As in the other entries here that change the current performance, the library's yes or no
// becomes 1 or 0, and 0 also covers a null core or an exception.
int zarn_core_activate_queue_entry(zarn_core* core, int32_t entry_id) noexcept {
    return lockedEntry(core, 0, [&](zarn_core& c) { return c.library.activateQueuedEntry(entry_id) ? 1 : 0; });
}

int zarn_core_advance(zarn_core* core) noexcept {
    return lockedEntry(core, 0, [](zarn_core& c) { return c.library.advance() ? 1 : 0; });
}

int zarn_core_advance_for_singer(zarn_core* core, int32_t singer_id) noexcept {
    return lockedEntry(core, 0, [&](zarn_core& c) { return c.library.advanceForSinger(singer_id) ? 1 : 0; });
}

int zarn_core_previous(zarn_core* core) noexcept {
    return lockedEntry(core, 0, [](zarn_core& c) { return c.library.previous() ? 1 : 0; });
}

int zarn_core_restore_current(zarn_core* core, int32_t song_id, int32_t singer_id) noexcept {
    return lockedEntry(core, 0, [&](zarn_core& c) { return c.library.restoreCurrent(song_id, singer_id) ? 1 : 0; });
}

void zarn_core_clear_current(zarn_core* core) noexcept {
    lockedAction(core, [](zarn_core& c) { c.library.clearCurrent(); });
}

int zarn_core_move_current_to_singer_before(zarn_core* core, int32_t target_singer_id,
                                            int32_t before_entry_id) noexcept {
    return lockedEntry(core, 0, [&](zarn_core& c) {
        return c.library.moveCurrentToSingerBefore(target_singer_id, before_entry_id) ? 1 : 0;
    });
}

int zarn_core_reorder_current_singer_songs(zarn_core* core, const int32_t* entry_ids, int32_t count) noexcept {
    // Must come before the cast below: a count of -1 turned into size_t would become a huge
    // length. An empty list is refused too, and no refusal here takes the lock.
    if (entry_ids == nullptr || count < 1) return 0;
    return lockedEntry(core, 0, [&](zarn_core& c) {
        // The span only views the caller's array, which must therefore hold `count` readable ids
        // until the call returns.
        std::span<const int32_t> ids(entry_ids, static_cast<size_t>(count));
        return c.library.reorderCurrentSingerSongs(ids) ? 1 : 0;
    });
}

int32_t zarn_core_current_singer_id(zarn_core* core) noexcept {
    return currentNumber(core, [](const QueueEntry& e) { return e.singerId; });
}
int32_t zarn_core_current_entry_id(zarn_core* core) noexcept {
    return currentNumber(core, [](const QueueEntry& e) { return e.id; });
}
const char* zarn_core_current_singer_name(zarn_core* core) noexcept {
    // The written return type keeps this a reference. Left to deduction, the lambda would return a
    // std::string by value and copy the name once more.
    return currentText(core, [](const QueueEntry& e) -> const std::string& { return e.singerName; });
}
int32_t zarn_core_current_song_id(zarn_core* core) noexcept {
    return currentNumber(core, [](const QueueEntry& e) { return e.song.id; });
}
const char* zarn_core_current_title(zarn_core* core) noexcept {
    return currentText(core, [](const QueueEntry& e) -> const std::string& { return e.song.title; });
}
const char* zarn_core_current_artist(zarn_core* core) noexcept {
    return currentText(core, [](const QueueEntry& e) -> const std::string& { return e.song.artist; });
}
const char* zarn_core_current_path(zarn_core* core) noexcept {
    return currentText(core, [](const QueueEntry& e) -> const std::string& { return e.song.path; });
}
const char* zarn_core_current_cdg_path(zarn_core* core) noexcept {
    return currentText(core, [](const QueueEntry& e) -> const std::string& { return e.song.cdgPath; });
}

zarn_zip_identity* zarn_core_current_zip_identity(zarn_core* core) noexcept {
    // The cast gives the fallback its pointer type, since lockedEntry takes its result type from
    // it and a bare nullptr would make that std::nullptr_t.
    return lockedEntry(core, static_cast<zarn_zip_identity*>(nullptr), [](zarn_core& c) -> zarn_zip_identity* {
        if (!c.library.current || !c.library.current->song.zipIdentity) return nullptr;
        // The handle holds its own share of the identity, so it stays usable after the current
        // entry changes. It is allocated here and belongs to the caller.
        return new zarn_zip_identity{c.library.current->song.zipIdentity};
    });
}

int zarn_core_play(zarn_core* core) noexcept {
    return lockedEntry(core, 0, [](zarn_core& c) { return c.library.play() ? 1 : 0; });
}

void zarn_core_pause(zarn_core* core) noexcept {
    lockedAction(core, [](zarn_core& c) { c.library.pause(); });
}

void zarn_core_stop(zarn_core* core) noexcept {
    lockedAction(core, [](zarn_core& c) { c.library.stop(); });
}

const char* zarn_core_playback_status(zarn_core* core) noexcept {
    // The status text is handed on without the copy that returnText makes, so it leaves this
    // thread's result buffer as it was. A null core reads as stopped.
    return lockedEntry(core, "stopped", [](zarn_core& c) { return c.library.playbackStatus(); });
}

void zarn_core_set_music_volume(zarn_core* core, double volume) noexcept {
    lockedAction(core, [&](zarn_core& c) { c.library.setMusicVolume(volume); });
}

double zarn_core_music_volume(zarn_core* core) noexcept {
    // 0.0 is also the answer for a null core, so it does not by itself prove a muted event.
    return lockedEntry(core, 0.0, [](zarn_core& c) { return c.library.musicVolume; });
}

}  // extern "C"
