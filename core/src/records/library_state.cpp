// The song library of LibraryState: adding and updating songs, and the
// lookups by path and by id over the two position indexes.
#include "records/library_state.h"

#include <algorithm>
#include <stdexcept>

#include "media_import/song_from_media_file.h"
#include "provider/provider_code.h"
#include "records/event_text.h"
#include "settings/setting_text.h"

namespace zarn::core {
namespace {

// Grows a list to room for one more element before anything changes, so the
// insertion itself cannot fail half-way.
template <typename T>
void reserveOneMore(std::vector<T>& list) {
    if (list.size() < list.capacity()) return;
    size_t doubled = list.capacity() > list.max_size() / 2 ? list.max_size() : list.capacity() * 2;
    list.reserve(std::max(doubled, list.size() + 1));
}

}  // namespace

int32_t LibraryState::addSong(Song song) {
    if (song.path.empty()) return 0;
    ++songRevision;
    // Every way into the library passes here; what is shown and written out
    // as JSON must be valid UTF-8 whatever the file or caller gave.
    song.title = repairUtf8(std::move(song.title));
    song.artist = repairUtf8(std::move(song.artist));
    song.format = repairUtf8(std::move(song.format));
    if (!song.ruzazidProvider.empty()) {
        song.ruzazidProvider = normalizeProviderCode(song.ruzazidProvider);
        if (song.ruzazidProvider.empty()) return 0;
    }
    if (auto position = songPathIndex.find(songs, song.path)) {
        Song& known = songs[*position];
        bool hadProvider = !known.ruzazidProvider.empty();
        bool hasProvider = !song.ruzazidProvider.empty();
        known.title = std::move(song.title);
        known.artist = std::move(song.artist);
        known.format = std::move(song.format);
        known.cdgPath = std::move(song.cdgPath);
        known.ruzazidProvider = std::move(song.ruzazidProvider);
        known.zipIdentity = std::move(song.zipIdentity);
        if (!hadProvider && hasProvider) ++providerSongCount;
        if (hadProvider && !hasProvider) --providerSongCount;
        return known.id;
    }
    int32_t id = nextSongId;
    if (!idUsable(id)) return 0;
    if (songs.size() >= songs.max_size() || songIdIndex.size() >= songIdIndex.max_size() ||
        songPathIndex.size() >= songPathIndex.maxSize())
        throw std::length_error("Media library is too large");
    reserveOneMore(songs);
    reserveOneMore(songIdIndex);
    songPathIndex.prepareInsert(songs, song.path);

    uint64_t position = songs.size();
    song.id = id;
    bool hasProvider = !song.ruzazidProvider.empty();
    songs.push_back(std::move(song));
    if (hasProvider) ++providerSongCount;
    songIdIndex.push_back(position);
    songPathIndex.insert(songs, position);
    nextSongId = id + 1;
    return id;
}

int32_t LibraryState::addSongFromFile(const std::string& path, const std::string& title, const std::string& artist,
                                      const std::string& format) {
    if (path.empty()) return 0;
    std::string cleanTitle = eventText(title);
    std::string cleanArtist = eventText(artist);
    std::string cleanFormat = cleanTextField(format);
    // The file is read in both cases so that the song carries the same
    // canonical path as one added through the C entries: one file, one song.
    Song song = songFromMediaFile(0, path, true);
    if (!cleanTitle.empty()) {
        song.title = std::move(cleanTitle);
        song.artist = std::move(cleanArtist);
        song.format = std::move(cleanFormat);
    } else if (!cleanFormat.empty()) {
        song.format = std::move(cleanFormat);
    }
    return addSong(std::move(song));
}

const Song* LibraryState::findSongByPath(std::string_view path) const noexcept {
    auto position = songPathIndex.find(songs, path);
    return position ? &songs[*position] : nullptr;
}

std::optional<size_t> LibraryState::songPosition(int32_t id) const noexcept {
    if (id < 1) return std::nullopt;
    auto it = std::lower_bound(songIdIndex.begin(), songIdIndex.end(), id,
                               [&](uint64_t position, int32_t key) { return songs[position].id < key; });
    if (it == songIdIndex.end() || songs[*it].id != id) return std::nullopt;
    return static_cast<size_t>(*it);
}

const Song* LibraryState::findSongById(int32_t id) const noexcept {
    auto position = songPosition(id);
    return position ? &songs[*position] : nullptr;
}

EventStateCopy LibraryState::copyEventState() const {
    EventStateCopy copy;
    copy.nextSingerId = nextSingerId;
    copy.nextQueueEntryId = nextQueueEntryId;
    copy.nextHistoryEntryId = nextHistoryEntryId;
    copy.singers = singers;
    copy.queue = queue;
    copy.current = current;
    copy.history = history;
    copy.playbackState = playbackState;
    copy.musicVolume = musicVolume;
    return copy;
}

}  // namespace zarn::core
