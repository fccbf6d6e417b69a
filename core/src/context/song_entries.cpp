// C entries of the song library.
#include <cstring>
#include <limits>
#include <optional>

#include "context/core_context.h"
#include "context/core_thread_state.h"
#include "context/entry_guard.h"
#include "media_import/media_kind.h"
#include "media_import/song_from_media_file.h"
#include "provider/provider_code.h"
#include "records/event_text.h"
#include "settings/setting_text.h"
#include "zarn/core.h"

using namespace zarn::core;

namespace {

// The body of both add entries. The media file is read before the lock is
// taken, so a slow disk does not hold up other callers.
int32_t addSongEntry(zarn_core* core, const char* pathArgument, const char* titleArgument,
                     const char* artistArgument, const char* formatArgument, const char* providerArgument) noexcept {
    // This function takes the lock by hand instead of through lockedEntry, so it needs its own
    // null test and its own catch. An exception leaving a noexcept function would end the program.
    if (core == nullptr) return 0;
    try {
        // The text arguments are bounded before the file is touched, so a refused argument costs
        // no disk access. Refused paths and texts leave a message for the caller; the other early
        // returns below store none.
        std::optional<std::string> path = boundedPath(pathArgument);
        if (!path) {
            storeLastError(*core, kPathRefusedMessage);
            return 0;
        }
        std::optional<std::string> title = boundedText(titleArgument);
        std::optional<std::string> artist = boundedText(artistArgument);
        std::optional<std::string> format = boundedText(formatArgument);
        if (!title || !artist || !format) {
            storeLastError(*core, kTextRefusedMessage);
            return 0;
        }
        std::optional<std::string> provider;
        // Null and empty differ here. Null leaves the optional unset and keeps the provider that
        // songFromMediaFile produced, while an empty string sets it and later overwrites that
        // provider with nothing.
        if (providerArgument != nullptr) {
            provider = boundedText(providerArgument);
            if (!provider) return 0;
            if (!provider->empty()) {
                *provider = normalizeProviderCode(*provider);
                // A code that was not empty but normalizes to nothing is refused, rather than
                // being stored as if no provider had been given.
                if (provider->empty()) return 0;
            }
        }
        if (path->empty()) return 0;

        // The song is built with id 0; the id returned to the caller is the one addSong gives out
        // later under the lock.
        Song song = songFromMediaFile(0, *path, true);
        // Repaired before the trim, so a broken sequence at an end goes with it.
        const std::string repairedTitle = repairUtf8(*title), repairedArtist = repairUtf8(*artist);
        std::string trimmedTitle(trimLineWhitespace(repairedTitle));
        std::string trimmedFormat(trimLineWhitespace(*format));
        // The title decides which source wins. With a title, all three texts replace those from
        // the file, even an empty artist or format. Without one, the artist argument is ignored
        // and only a non-empty format is used: title "  ", artist "Ann" and format "" change
        // nothing.
        if (!trimmedTitle.empty()) {
            song.title = std::move(trimmedTitle);
            song.artist = std::string(trimLineWhitespace(repairedArtist));
            song.format = std::move(trimmedFormat);
        } else if (!trimmedFormat.empty()) {
            song.format = std::move(trimmedFormat);
        }
        if (provider) song.ruzazidProvider = std::move(*provider);

        // From here on the shared library and search state are touched, so the lock must be held
        // until the function returns.
        std::lock_guard<std::recursive_mutex> lock(core->mutex);
        int32_t id = core->library.addSong(std::move(song));
        if (id > 0) {
            // The search text and its built flag are taken out before markLibraryChanged runs, so
            // followSongChange gets the values from before the change whatever that call does to
            // the search state. Keep this order.
            SongSearchText text = std::move(core->search.searchText);
            const bool built = core->search.searchTextBuilt;
            markLibraryChanged(*core);
            // The position is looked up after the insertion, because followSongChange needs the
            // place of the new song in the vector rather than its id.
            if (std::optional<size_t> position = core->library.songPosition(id))
                followSongChange(*core, std::move(text), built, *position);
        }
        return id;
    } catch (...) {
        return 0;
    }
}

// The song at position n, or null.
const Song* songAt(const zarn_core& core, int32_t n) noexcept {
    if (n < 0 || static_cast<size_t>(n) >= core.library.songs.size()) return nullptr;
    return &core.library.songs[static_cast<size_t>(n)];
}

// Takes a pointer to a member of Song, so one body serves all the text getters. The string is read
// and handed to returnText under the lock; a position out of range gives an empty string.
template <typename Field>
const char* songText(zarn_core* core, int32_t n, Field field) noexcept {
    return lockedEntry(core, "", [&](zarn_core& c) {
        const Song* song = songAt(c, n);
        return song ? returnText(song->*field) : "";
    });
}

}  // namespace

extern "C" {

int32_t zarn_core_add_song_file(zarn_core* core, const char* path, const char* title, const char* artist,
                                const char* format, const char* provider) noexcept {
    return addSongEntry(core, path, title, artist, format, provider);
}

// Passes null rather than "" for the provider, which keeps the one found with the media file.
int32_t zarn_core_add_song(zarn_core* core, const char* path, const char* title, const char* artist,
                           const char* format) noexcept {
    return addSongEntry(core, path, title, artist, format, nullptr);
}

int32_t zarn_core_song_count(zarn_core* core) noexcept {
    return lockedEntry(core, int32_t{0}, [](zarn_core& c) {
        size_t count = c.library.songs.size();
        // Capped at 2147483647, so a larger size cannot wrap into a negative count.
        return static_cast<int32_t>(std::min<size_t>(count, std::numeric_limits<int32_t>::max()));
    });
}

int32_t zarn_core_song_id(zarn_core* core, int32_t n) noexcept {
    return lockedEntry(core, int32_t{0}, [&](zarn_core& c) {
        const Song* song = songAt(c, n);
        return song ? song->id : 0;
    });
}

const char* zarn_core_song_path(zarn_core* core, int32_t n) noexcept { return songText(core, n, &Song::path); }
const char* zarn_core_song_title(zarn_core* core, int32_t n) noexcept { return songText(core, n, &Song::title); }
const char* zarn_core_song_artist(zarn_core* core, int32_t n) noexcept { return songText(core, n, &Song::artist); }
const char* zarn_core_song_format(zarn_core* core, int32_t n) noexcept { return songText(core, n, &Song::format); }
const char* zarn_core_song_cdg_path(zarn_core* core, int32_t n) noexcept { return songText(core, n, &Song::cdgPath); }
const char* zarn_core_song_provider(zarn_core* core, int32_t n) noexcept {
    return songText(core, n, &Song::ruzazidProvider);
}

// 0 means not found, a null path or a path that boundedPath refuses. The path is only bounded
// here, so how two paths are compared is up to findSongByPath.
int32_t zarn_core_find_song_by_path(zarn_core* core, const char* path) noexcept {
    return lockedEntry(core, int32_t{0}, [&](zarn_core& c) {
        if (path == nullptr) return 0;
        std::optional<std::string> text = boundedPath(path);
        if (!text) return 0;
        const Song* song = c.library.findSongByPath(*text);
        return song ? song->id : 0;
    });
}

// Turns an id into a position for the getters above. The failure answer is -1 because 0 is the
// valid position of the first song.
int32_t zarn_core_song_index(zarn_core* core, int32_t song_id) noexcept {
    if (song_id < 1) return -1;
    return lockedEntry(core, int32_t{-1}, [&](zarn_core& c) {
        auto position = c.library.songPosition(song_id);
        return position ? static_cast<int32_t>(*position) : -1;
    });
}

// Reads at most eight bytes, so a long string is not scanned to its end. The cut lies above the
// longest table entry, so an overlong extension stays too long instead of being shortened into a
// listed one.
int zarn_media_pairs_with_cdg(const char* extension) noexcept {
    if (extension == nullptr) return 0;
    // No extension of the table is longer than five bytes with its dot.
    size_t length = strnlen(extension, 8);
    return needsCompanionCdg(std::string_view(extension, length)) ? 1 : 0;
}

}  // extern "C"
