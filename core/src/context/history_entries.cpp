// C entries of the performance history: readers, replay, reset and the
// restore family that rebuilds a saved event.
#include <cstring>
#include <vector>

#include "context/core_context.h"
#include "context/core_thread_state.h"
#include "context/entry_guard.h"
#include "history/performance_history.h"
#include "media_import/song_from_media_file.h"
#include "provider/provider_code.h"
#include "zarn/history.h"

using namespace zarn::core;

namespace {

// The most bytes a partner or guest name may have, not counting the terminator. A longer name is
// refused, not cut.
constexpr size_t kPartnerNameBytes = 1024;

// Turns a caller's index into an entry, or null when it lies outside the history. The pointer aims
// into the vector, so use it only under the lock and before anything adds or removes entries.
const HistoryEntry* entryAt(const zarn_core& core, int32_t n) noexcept {
    // The sign is tested first because the cast would turn a negative index into a huge one. With
    // three entries, 2 gives the last and 3 gives null.
    if (n < 0 || static_cast<size_t>(n) >= core.library.history.size()) return nullptr;
    return &core.library.history[static_cast<size_t>(n)];
}

// Reads one field of entry n, or gives the default.
template <typename Result, typename Read>
Result readEntry(zarn_core* core, int32_t n, Result fallback, Read&& read) noexcept {
    // The index is checked and the entry read in one locked section, so no other thread can
    // shorten the history between the two steps.
    return lockedEntry(core, fallback, [&](zarn_core& c) -> Result {
        const HistoryEntry* entry = entryAt(c, n);
        return entry ? read(*entry) : fallback;
    });
}

// The text is copied to the thread's buffer under the lock. The next non-empty text on this thread
// overwrites it, so a caller that wants both title and artist must copy the first before asking
// for the second.
template <typename Read>
const char* readEntryText(zarn_core* core, int32_t n, Read&& read) noexcept {
    return readEntry(core, n, "", [&](const HistoryEntry& entry) { return returnText(read(entry)); });
}

std::shared_ptr<const RuzazidZipIdentity> identityOf(const zarn_zip_member* audio, const zarn_zip_member* graphics) {
    // An identity needs both members. With either one missing the result is null, which the
    // archive identity entries pass on to the library instead of answering themselves.
    if (audio == nullptr || graphics == nullptr) return nullptr;
    ArchiveMemberText a{audio->name, audio->crc32, audio->bytes};
    ArchiveMemberText g{graphics->name, graphics->crc32, graphics->bytes};
    return makeRuzazidZipIdentity(&a, &g);
}

// The common part of the two restore-by-path entries; `provider` is null
// for the form without a code.
int restoreHistoryFile(zarn_core* core, const char* path, const char* title, const char* artist, int32_t singerId,
                       const char* singerName, double playedAt, const char* provider, bool withProvider) {
    return lockedEntry(core, 0, [&](zarn_core& c) {
        // Every argument is read and checked before the song is built, so a refusal leaves the
        // history as it was. The first refused argument ends the call.
        std::optional<std::string> pathText = readPathArgument(c, path);
        if (!pathText) return 0;
        std::optional<std::string> titleText = readTextArgument(c, title);
        if (!titleText) return 0;
        std::optional<std::string> artistText = readTextArgument(c, artist);
        if (!artistText) return 0;
        std::optional<std::string> nameText = readTextArgument(c, singerName);
        if (!nameText) return 0;
        std::string code;
        if (withProvider) {
            // Read with boundedText and not readTextArgument, so an overlong provider is refused
            // without a new message in the last error.
            std::optional<std::string> providerText = boundedText(provider);
            if (!providerText) return 0;
            // A null or empty provider means a file without a code. One that has text but
            // normalizes to nothing refuses the whole entry, so an unknown code is not silently
            // dropped.
            if (!providerText->empty()) {
                code = normalizeProviderCode(*providerText);
                if (code.empty()) return 0;
            }
        }
        // The media file supplies the first values, and the saved ones must be laid over them
        // afterwards. Only non-empty values replace: an empty saved title keeps the one derived
        // from the file.
        Song song = songFromMediaFile(0, *pathText, true);
        if (!code.empty()) song.ruzazidProvider = code;
        if (!titleText->empty()) song.title = *titleText;
        if (!artistText->empty()) song.artist = *artistText;
        return appendRestoredHistory(c.library, std::move(song), singerId, std::move(*nameText), playedAt) ? 1 : 0;
    });
}

}  // namespace

extern "C" {

int32_t zarn_core_history_count(zarn_core* core) noexcept {
    return lockedEntry(core, int32_t{0}, [](zarn_core& c) { return static_cast<int32_t>(c.library.history.size()); });
}

// A fixed number that depends on no context, so it needs neither a core nor the lock.
int32_t zarn_core_recent_history_window(void) noexcept { return 25; }

// The same counter that tells the shared history cache it is out of date, so a caller can compare
// two readings instead of reading the entries again.
uint64_t zarn_core_history_revision(zarn_core* core) noexcept {
    return lockedEntry(core, uint64_t{0}, [](zarn_core& c) { return c.library.historyRevision; });
}

// Goes from a position in the history to the entry's own id, the value that
// zarn_core_replay_history_entry takes.
int32_t zarn_core_history_entry_id(zarn_core* core, int32_t n) noexcept {
    return readEntry(core, n, int32_t{0}, [](const HistoryEntry& e) { return e.id; });
}

int32_t zarn_core_history_singer_id(zarn_core* core, int32_t n) noexcept {
    return readEntry(core, n, int32_t{0}, [](const HistoryEntry& e) { return e.singerId; });
}

const char* zarn_core_history_singer_name(zarn_core* core, int32_t n) noexcept {
    return readEntryText(core, n, [](const HistoryEntry& e) -> const std::string& { return e.singerName; });
}

int32_t zarn_core_history_song_id(zarn_core* core, int32_t n) noexcept {
    return readEntry(core, n, int32_t{0}, [](const HistoryEntry& e) { return e.song.id; });
}

const char* zarn_core_history_path(zarn_core* core, int32_t n) noexcept {
    return readEntryText(core, n, [](const HistoryEntry& e) -> const std::string& { return e.song.path; });
}

const char* zarn_core_history_title(zarn_core* core, int32_t n) noexcept {
    return readEntryText(core, n, [](const HistoryEntry& e) -> const std::string& { return e.song.title; });
}

const char* zarn_core_history_artist(zarn_core* core, int32_t n) noexcept {
    return readEntryText(core, n, [](const HistoryEntry& e) -> const std::string& { return e.song.artist; });
}

const char* zarn_core_history_ruzazid_provider(zarn_core* core, int32_t n) noexcept {
    return readEntryText(core, n, [](const HistoryEntry& e) -> const std::string& { return e.song.ruzazidProvider; });
}

double zarn_core_history_played_at(zarn_core* core, int32_t n) noexcept {
    return readEntry(core, n, 0.0, [](const HistoryEntry& e) { return e.playedAt; });
}

int32_t zarn_core_history_partner_id(zarn_core* core, int32_t n, int32_t slot) noexcept {
    // The unsigned cast lets one test cover both ends: slots 0 to 3 pass, while -1 becomes
    // 4294967295 and is refused. It guards the array index below.
    if (static_cast<uint32_t>(slot) > 3) return 0;
    return readEntry(core, n, int32_t{0},
                     [&](const HistoryEntry& e) { return e.partnerIds[static_cast<size_t>(slot)]; });
}

const char* zarn_core_history_partner_name(zarn_core* core, int32_t n, int32_t slot) noexcept {
    if (static_cast<uint32_t>(slot) > 3) return "";
    const size_t at = static_cast<size_t>(slot);
    // Converted once outside the lambda, after the range test above has proved it to be 0 to 3.
    return readEntryText(core, n, [&](const HistoryEntry& e) -> const std::string& { return e.partnerNames[at]; });
}

int zarn_core_replay_history_entry(zarn_core* core, int32_t history_entry_id, int32_t singer_id) noexcept {
    return lockedEntry(core, 0, [&](zarn_core& c) {
        // The entry is named by its id here, not by its position as in the readers above.
        return replayHistoryEntry(c.library, history_entry_id, singer_id) ? 1 : 0;
    });
}

void zarn_core_reset_event(zarn_core* core) noexcept {
    lockedAction(core, [](zarn_core& c) { resetEvent(c.library); });
}

int zarn_core_restore_current_partners(zarn_core* core, const int32_t* ids, int32_t count,
                                       const char* guest_name) noexcept {
    // A negative count fails the first test because it turns into a large unsigned number. Null
    // `ids` are accepted only with a count of 0, which gives an empty list of partners.
    if (static_cast<uint32_t>(count) > 4 || (count > 0 && ids == nullptr)) return 0;
    // The scan stops after 1,025 bytes, so a name without a terminator is not read beyond that.
    // Null is allowed and becomes an empty name below.
    if (guest_name != nullptr && strnlen(guest_name, kPartnerNameBytes + 1) > kPartnerNameBytes) return 0;
    return lockedEntry(core, 0, [&](zarn_core& c) {
        LibraryState& state = c.library;
        // Needs a current entry and stopped playback; in any other playback state the partners
        // stay as they are.
        if (!state.current || state.playbackState != kStopped) return 0;
        std::span<const int32_t> partners(ids, static_cast<size_t>(count));
        // The song and singer ids come from the current entry itself, read under the same lock, so
        // they cannot belong to an entry that has just been replaced.
        return state.setCurrentPartners(state.current->song.id, state.current->singerId, partners,
                                        guest_name ? std::string(guest_name) : std::string())
                   ? 1
                   : 0;
    });
}

int zarn_core_restore_current_archive_identity(zarn_core* core, const zarn_zip_member* audio,
                                               const zarn_zip_member* graphics) noexcept {
    return lockedEntry(core, 0, [&](zarn_core& c) {
        // The identity is built inside the locked body, so an exception while building it also
        // ends as 0 and does not escape through the C interface.
        return restoreCurrentArchiveIdentity(c.library, identityOf(audio, graphics)) ? 1 : 0;
    });
}

int zarn_core_restore_queue_entry_archive_identity(zarn_core* core, int32_t queue_entry_id,
                                                   const zarn_zip_member* audio,
                                                   const zarn_zip_member* graphics) noexcept {
    return lockedEntry(core, 0, [&](zarn_core& c) {
        return restoreQueueEntryArchiveIdentity(c.library, queue_entry_id, identityOf(audio, graphics)) ? 1 : 0;
    });
}

int zarn_core_restore_history_archive_identity(zarn_core* core, int32_t n, const zarn_zip_member* audio,
                                               const zarn_zip_member* graphics) noexcept {
    return lockedEntry(core, 0, [&](zarn_core& c) {
        return restoreHistoryArchiveIdentity(c.library, n, identityOf(audio, graphics)) ? 1 : 0;
    });
}

int zarn_core_restore_history_entry(zarn_core* core, int32_t song_id, int32_t singer_id, const char* singer_name,
                                    double played_at) noexcept {
    return lockedEntry(core, 0, [&](zarn_core& c) {
        std::optional<std::string> name = readTextArgument(c, singer_name);
        if (!name) return 0;
        // This form needs a song that is already in the library, unlike restoreHistoryFile, which
        // makes one from a path. An unknown id gives 0 and adds nothing.
        const Song* song = c.library.findSongById(song_id);
        if (song == nullptr) return 0;
        return appendRestoredHistory(c.library, *song, singer_id, std::move(*name), played_at) ? 1 : 0;
    });
}

int zarn_core_restore_history_file(zarn_core* core, const char* path, const char* title, const char* artist,
                                   int32_t singer_id, const char* singer_name, double played_at) noexcept {
    try {
        // The false flag means the provider argument is not looked at, so the null before it is
        // only a filler.
        return restoreHistoryFile(core, path, title, artist, singer_id, singer_name, played_at, nullptr, false);
    } catch (...) {
        return 0;
    }
}

int zarn_core_restore_history_file_with_provider(zarn_core* core, const char* path, const char* title,
                                                 const char* artist, int32_t singer_id, const char* singer_name,
                                                 double played_at, const char* provider) noexcept {
    try {
        // With the flag set, a null provider still succeeds: boundedText reads it as empty, and
        // the song gets no code from this call.
        return restoreHistoryFile(core, path, title, artist, singer_id, singer_name, played_at, provider, true);
    } catch (...) {
        return 0;
    }
}

int zarn_core_restore_history_partners(zarn_core* core, int32_t n, const zarn_partner* items,
                                       int32_t count) noexcept {
    if (static_cast<uint32_t>(count) > 4 || (count > 0 && items == nullptr)) return 0;
    return lockedEntry(core, 0, [&](zarn_core& c) {
        // All names are checked and copied before the library is called, so one bad item refuses
        // the whole list and no partner is restored.
        std::vector<RestoredPartner> partners;
        for (int32_t i = 0; i < count; ++i) {
            const char* name = items[i].name;
            // Tested first because strnlen may not be given a null pointer.
            if (name == nullptr) return 0;
            size_t length = strnlen(name, kPartnerNameBytes + 1);
            // Lengths 1 to 1,024 pass. An empty name is refused here, while the guest name of
            // zarn_core_restore_current_partners may be empty.
            if (length < 1 || length > kPartnerNameBytes) return 0;
            partners.push_back({items[i].singerId, std::string(name, length)});
        }
        return restoreHistoryPartners(c.library, n, partners) ? 1 : 0;
    });
}

}  // extern "C"
