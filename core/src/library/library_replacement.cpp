#include "library/library_replacement.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "admission/rotation_admission.h"
#include "history/performance_history.h"
#include "media_header/media_header_checks.h"
#include "record_admission/record_admission.h"
#include "records/event_text.h"

namespace zarn::core {
namespace {

constexpr const char* kFallbackSingerName = "Singer";

// Takes the library song's data; the entry keeps its own ZIP identity.
void refreshEntrySong(Song& entrySong, const Song& librarySong) {
    entrySong.id = librarySong.id;
    entrySong.path = librarySong.path;
    entrySong.title = librarySong.title;
    entrySong.artist = librarySong.artist;
    entrySong.format = librarySong.format;
    entrySong.cdgPath = librarySong.cdgPath;
    entrySong.ruzazidProvider = librarySong.ruzazidProvider;
}

// The title a finished performance shows once its song has left the
// library and it has none of its own: the file name without folders and
// extension, so the entry stays valid for every later install.
std::string titleFromPath(const std::string& path) {
    std::string name = path.substr(fileNameStart(path));
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name.empty() ? path : name;
}

// The library song for an entry: by id when that song has the entry's
// path, otherwise by path.
const Song* librarySongFor(const LibraryState& library, const Song& song) {
    const Song* byId = library.findSongById(song.id);
    if (byId != nullptr && byId->path == song.path) return byId;
    return library.findSongByPath(song.path);
}

void reconcile(const LibraryState& library, EventStateCopy& copy) {
    std::erase_if(copy.queue, [&](QueueEntry& entry) {
        const Song* song = library.findSongByPath(entry.song.path);
        if (song == nullptr) return true;
        refreshEntrySong(entry.song, *song);
        return false;
    });
    if (copy.current) {
        if (const Song* song = library.findSongByPath(copy.current->song.path)) {
            refreshEntrySong(copy.current->song, *song);
        } else {
            copy.current.reset();
            copy.playbackState = kStopped;
        }
    }
    for (HistoryEntry& entry : copy.history) {
        if (const Song* song = library.findSongByPath(entry.song.path)) {
            refreshEntrySong(entry.song, *song);
            continue;
        }
        entry.song.id = 0;
        if (entry.song.title.empty() && !entry.song.path.empty()) entry.song.title = titleFromPath(entry.song.path);
    }
}

void rebuildIndexes(LibraryState& library, std::vector<uint64_t> pathOrder) {
    auto& songs = library.songs;
    library.songIdIndex.resize(songs.size());
    for (size_t i = 0; i < songs.size(); ++i) library.songIdIndex[i] = i;
    std::sort(library.songIdIndex.begin(), library.songIdIndex.end(),
              [&](uint64_t a, uint64_t b) { return songs[a].id < songs[b].id; });
    if (!pathOrder.empty() && pathOrder.size() == songs.size())
        library.songPathIndex.rebuildFromOrder(std::move(pathOrder));
    else
        library.songPathIndex.rebuild(songs);
    library.providerSongCount = static_cast<uint64_t>(
        std::count_if(songs.begin(), songs.end(), [](const Song& song) { return !song.ruzazidProvider.empty(); }));
}

const std::string* singerNameIn(const std::vector<Singer>& singers, int32_t id) {
    for (const Singer& singer : singers)
        if (singer.id == id) return &singer.name;
    return nullptr;
}

// A stored karaoke ZIP identity must still describe an archive at the
// entry's path; a player would otherwise trust members that are not there.
bool zipIdentityAdmitted(const Song& song) {
    return !song.zipIdentity || admitArchiveIdentity(song.path, *song.zipIdentity);
}

// Queue entries and the current performance.
bool installPerformance(const LibraryState& library, const std::vector<Singer>& singers, QueueEntry& entry,
                        std::unordered_set<int32_t>& ids) {
    if (entry.id < 1 || !ids.insert(entry.id).second) return false;
    const std::string* singerName = singerNameIn(singers, entry.singerId);
    if (singerName == nullptr) return false;
    const Song* song = librarySongFor(library, entry.song);
    if (song == nullptr) return false;
    refreshEntrySong(entry.song, *song);
    if (!zipIdentityAdmitted(entry.song)) return false;
    SingerNameLookup lookup = [&](int32_t id) { return singerNameIn(singers, id); };
    if (!resolvePartnerNames(lookup, entry.singerId, entry.partnerIds, entry.partnerNames, false)) return false;
    entry.singerName = *singerName;
    return true;
}

bool installHistoryEntry(const LibraryState& library, const std::vector<Singer>& singers, HistoryEntry& entry,
                         std::unordered_set<int32_t>& ids) {
    entry.singerName = eventText(std::move(entry.singerName));
    if (entry.singerName.empty()) {
        const std::string* name = singerNameIn(singers, entry.singerId);
        entry.singerName = name ? *name : kFallbackSingerName;
    }
    if (entry.id < 1 || !ids.insert(entry.id).second || entry.singerId < 0) return false;
    if (!std::isfinite(entry.playedAt) || entry.playedAt < 0) return false;
    if (!zipIdentityAdmitted(entry.song)) return false;
    SingerNameLookup lookup = [&](int32_t id) { return singerNameIn(singers, id); };
    if (!resolvePartnerNames(lookup, entry.singerId, entry.partnerIds, entry.partnerNames, true)) return false;
    if (const Song* song = librarySongFor(library, entry.song)) {
        refreshEntrySong(entry.song, *song);
        return true;
    }
    entry.song.id = 0;
    return !entry.song.path.empty() && !entry.song.title.empty();
}

int32_t largestId(const std::unordered_set<int32_t>& ids) {
    return ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end());
}

}  // namespace

bool installEventState(LibraryState& library, EventStateCopy copy) {
    ++library.rotationRevision;
    ++library.queueRevision;
    ++library.historyRevision;
    if (!admitEventState(copy, library)) return false;

    std::unordered_set<int32_t> singerIds;
    for (Singer& singer : copy.singers) {
        singer.name = eventText(std::move(singer.name));
        if (singer.id < 1 || singer.name.empty() || !singerIds.insert(singer.id).second) return false;
    }
    if (largestId(singerIds) >= copy.nextSingerId) return false;

    std::unordered_set<int32_t> queueIds;
    for (QueueEntry& entry : copy.queue)
        if (!installPerformance(library, copy.singers, entry, queueIds)) return false;
    if (copy.current && !installPerformance(library, copy.singers, *copy.current, queueIds)) return false;
    if (largestId(queueIds) >= copy.nextQueueEntryId) return false;

    std::unordered_set<int32_t> historyIds;
    for (HistoryEntry& entry : copy.history)
        if (!installHistoryEntry(library, copy.singers, entry, historyIds)) return false;
    if (largestId(historyIds) >= copy.nextHistoryEntryId) return false;

    if (!std::isfinite(copy.musicVolume)) return false;
    if (copy.playbackState != kStopped &&
        !((copy.playbackState == kPlaying || copy.playbackState == kPaused) && copy.current))
        return false;

    library.musicVolume = std::clamp(copy.musicVolume, 0.0, 1.0);
    library.singers = std::move(copy.singers);
    library.queue = std::move(copy.queue);
    library.current = std::move(copy.current);
    library.history = std::move(copy.history);
    library.playbackState = copy.playbackState;
    library.nextSingerId = copy.nextSingerId;
    library.nextQueueEntryId = copy.nextQueueEntryId;
    library.nextHistoryEntryId = copy.nextHistoryEntryId;
    return true;
}

std::vector<uint64_t> songPathOrder(const std::vector<Song>& songs) {
    std::vector<uint64_t> order(songs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint64_t a, uint64_t b) { return songs[a].path < songs[b].path; });
    return order;
}

void replaceLibrary(LibraryState& library, std::vector<Song> given, std::vector<uint64_t> pathOrder) {
    ++library.songRevision;
    EventStateCopy copy = library.copyEventState();

    std::vector<Song> oldSongs = std::move(library.songs);
    std::vector<uint64_t> oldIdIndex = std::move(library.songIdIndex);
    SongPathIndex oldPathIndex = std::move(library.songPathIndex);
    const int32_t oldNextSongId = library.nextSongId;
    const uint64_t oldProviderSongCount = library.providerSongCount;
    auto restore = [&] {
        library.songs = std::move(oldSongs);
        library.songIdIndex = std::move(oldIdIndex);
        library.songPathIndex = std::move(oldPathIndex);
        library.nextSongId = oldNextSongId;
        library.providerSongCount = oldProviderSongCount;
    };

    try {
        int32_t nextId = library.nextSongId;
        std::unordered_map<std::string_view, int32_t> oldIds;
        oldIds.reserve(oldSongs.size());
        for (const Song& song : oldSongs) {
            oldIds.emplace(song.path, song.id);
            if (song.id > 0) nextId = song.id >= kLargestRecordId ? kLargestRecordId + 1 : std::max(nextId, song.id + 1);
        }

        // Decide every song's place and id first, keyed by views of the
        // given paths, then move the songs once.
        std::vector<size_t> kept;  // index into `given` of each new position
        kept.reserve(given.size());
        std::unordered_map<std::string_view, size_t> newPositions;
        newPositions.reserve(given.size());
        for (size_t g = 0; g < given.size(); ++g) {
            Song& song = given[g];
            if (song.path.empty()) continue;
            auto [it, inserted] = newPositions.try_emplace(song.path, kept.size());
            if (!inserted) {
                // The later song's data at the earlier song's place and id.
                Song& earlier = given[kept[it->second]];
                song.id = earlier.id;
                kept[it->second] = g;
                continue;
            }
            if (auto old = oldIds.find(song.path); old != oldIds.end()) {
                song.id = old->second;
            } else {
                if (!idUsable(nextId)) throw std::overflow_error(kSongIdsExhaustedMessage);
                song.id = nextId++;
            }
            kept.push_back(g);
        }
        newPositions = {};
        std::vector<Song> songs;
        songs.reserve(kept.size());
        for (size_t g : kept) songs.push_back(std::move(given[g]));

        library.songs = std::move(songs);
        library.nextSongId = nextId;
        // A given order holds only while every song kept its place.
        rebuildIndexes(library, kept.size() == given.size() ? std::move(pathOrder) : std::vector<uint64_t>());
        reconcile(library, copy);
        if (!installEventState(library, std::move(copy))) throw std::runtime_error(kEventStateRefusedMessage);
    } catch (...) {
        restore();
        throw;
    }
}

}  // namespace zarn::core
