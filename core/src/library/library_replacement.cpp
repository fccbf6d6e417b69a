/*
 * Builds a new song list apart from the live library, fits the queue, the current performance and
 * the history to it, and swaps the result in. The constructor settles the songs' places, then
 * `prepare` or `installNow` gives them ids against the replaced songs and runs `reconcile` and
 * `installEventState` on the private `next`. Failures on the way are kept as exceptions, and
 * `commit` raises them before anything is exchanged. The staged route is `step` until it answers
 * true, `prepare`, then `install`; when `install` answers false, that sequence starts again.
 * `replaceLibrary` does it all in one call.
 */
#include "library/library_replacement.h"

#include <algorithm>
#include <cmath>
#include <exception>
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
    // "a.b.mp3" becomes "a.b", while ".mp3" stays whole because its only dot is at position 0. A
    // path that leaves no file name is returned unchanged.
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name.empty() ? path : name;
}

// The library song for an entry: by id when that song has the entry's
// path, otherwise by path.
const Song* librarySongFor(const LibraryState& library, const Song& song) {
    // The id alone is not enough: in a stored copy it may by now belong to a song with another
    // path.
    const Song* byId = library.findSongById(song.id);
    if (byId != nullptr && byId->path == song.path) return byId;
    return library.findSongByPath(song.path);
}

// Has to run before `installEventState`, which refuses the whole copy for a single queue entry
// whose song is not in the list.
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
            // Playing or paused without a current performance would be refused by
            // `installEventState`.
            copy.playbackState = kStopped;
        }
    }
    for (HistoryEntry& entry : copy.history) {
        if (const Song* song = library.findSongByPath(entry.song.path)) {
            refreshEntrySong(entry.song, *song);
            continue;
        }
        // Id 0 marks a song that is not in the library. The title is filled in because
        // `installHistoryEntry` refuses an entry that has neither a library song nor a title.
        entry.song.id = 0;
        if (entry.song.title.empty() && !entry.song.path.empty()) entry.song.title = titleFromPath(entry.song.path);
    }
}

// The path index and provider count of a new list; neither depends on ids.
void indexPaths(LibraryState& next, std::vector<uint64_t> pathOrder) {
    auto& songs = next.songs;
    // A given order is taken only when it has one position for each song; with another length, or
    // none, the index is built from the songs themselves.
    if (!pathOrder.empty() && pathOrder.size() == songs.size())
        next.songPathIndex.rebuildFromOrder(std::move(pathOrder));
    else
        next.songPathIndex.rebuild(songs);
    next.providerSongCount = static_cast<uint64_t>(
        std::count_if(songs.begin(), songs.end(), [](const Song& song) { return !song.ruzazidProvider.empty(); }));
}

using OldSongIds = std::unordered_map<std::string_view, int32_t>;

// Records one song of the replaced list; `nextId` rises past its id.
void noteOldSong(OldSongIds& oldIds, int32_t& nextId, std::string_view path, int32_t id) {
    // When a path repeats, `emplace` keeps the first id. The keys are views, so the replaced
    // list's paths must outlive the map.
    oldIds.emplace(path, id);
    // With `nextId` 5, id 9 raises it to 10 and id 3 leaves it at 5. An id at the limit or above
    // sets it just past the limit, without adding to the id itself.
    if (id > 0) nextId = id >= kLargestRecordId ? kLargestRecordId + 1 : std::max(nextId, id + 1);
}

// Known paths keep their ids; new ones take the next free ids in list
// order. Then the id index.
void assignIds(LibraryState& next, const OldSongIds& oldIds, int32_t nextId) {
    auto& songs = next.songs;
    for (Song& song : songs) {
        // With old ids a=4 and b=7 and `nextId` 8, the new list b, c, a gets 7, 8, 4 and the next
        // id becomes 9.
        if (auto old = oldIds.find(song.path); old != oldIds.end()) {
            song.id = old->second;
        } else {
            // Reached only for a new path, so a list made up of known paths still goes through
            // when no ids are left.
            if (!idUsable(nextId)) throw std::overflow_error(kSongIdsExhaustedMessage);
            song.id = nextId++;
        }
    }
    next.nextSongId = nextId;
    // The index holds positions sorted by id. Kept and new ids mix in the list, so list order is
    // not id order.
    next.songIdIndex.resize(songs.size());
    for (size_t i = 0; i < songs.size(); ++i) next.songIdIndex[i] = i;
    std::sort(next.songIdIndex.begin(), next.songIdIndex.end(),
              [&](uint64_t a, uint64_t b) { return songs[a].id < songs[b].id; });
}

// Compares values, not revisions, to tell whether the event state is still what the view copied. A
// field added to the event state belongs here and in `exchangeLibrary`, or a change to it between
// view and install would go unnoticed.
bool holdsEventState(const LibraryState& library, const EventStateCopy& copy) {
    return library.nextSingerId == copy.nextSingerId && library.nextQueueEntryId == copy.nextQueueEntryId &&
           library.nextHistoryEntryId == copy.nextHistoryEntryId && library.playbackState == copy.playbackState &&
           library.musicVolume == copy.musicVolume && library.singers == copy.singers &&
           library.queue == copy.queue && library.current == copy.current && library.history == copy.history;
}

// Exchanges the song list and the event state of the two.
void exchangeLibrary(LibraryState& library, LibraryState& next) noexcept {
    using std::swap;
    // The revisions are left out on purpose: the library's own counters have to go on rising and
    // must not take over those of `next`.
    swap(library.songs, next.songs);
    swap(library.songIdIndex, next.songIdIndex);
    swap(library.songPathIndex, next.songPathIndex);
    swap(library.nextSongId, next.nextSongId);
    swap(library.providerSongCount, next.providerSongCount);
    swap(library.singers, next.singers);
    swap(library.queue, next.queue);
    swap(library.current, next.current);
    swap(library.history, next.history);
    swap(library.playbackState, next.playbackState);
    swap(library.musicVolume, next.musicVolume);
    swap(library.nextSingerId, next.nextSingerId);
    swap(library.nextQueueEntryId, next.nextQueueEntryId);
    swap(library.nextHistoryEntryId, next.nextHistoryEntryId);
}

// The pointer leads into `singers` and holds only while that list is unchanged; null means no such
// singer.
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
    // The caller passes one id set for the queue and the current performance, so the two cannot
    // share an entry id.
    if (entry.id < 1 || !ids.insert(entry.id).second) return false;
    const std::string* singerName = singerNameIn(singers, entry.singerId);
    if (singerName == nullptr) return false;
    const Song* song = librarySongFor(library, entry.song);
    if (song == nullptr) return false;
    refreshEntrySong(entry.song, *song);
    if (!zipIdentityAdmitted(entry.song)) return false;
    SingerNameLookup lookup = [&](int32_t id) { return singerNameIn(singers, id); };
    if (!resolvePartnerNames(lookup, entry.singerId, entry.partnerIds, entry.partnerNames, false)) return false;
    // The name in the singer list replaces the stored one, whereas a history entry keeps its own
    // name if it has one.
    entry.singerName = *singerName;
    return true;
}

bool installHistoryEntry(const LibraryState& library, const std::vector<Singer>& singers, HistoryEntry& entry,
                         std::unordered_set<int32_t>& ids) {
    entry.singerName = eventText(std::move(entry.singerName));
    // The singer of a past performance may have left, so an unknown id is no reason to refuse: the
    // entry's own name comes first, then the list's, then the fallback.
    if (entry.singerName.empty()) {
        const std::string* name = singerNameIn(singers, entry.singerId);
        entry.singerName = name ? *name : kFallbackSingerName;
    }
    if (entry.id < 1 || !ids.insert(entry.id).second || entry.singerId < 0) return false;
    // NaN compares false with 0, so the range test alone would let it through.
    if (!std::isfinite(entry.playedAt) || entry.playedAt < 0) return false;
    if (!zipIdentityAdmitted(entry.song)) return false;
    SingerNameLookup lookup = [&](int32_t id) { return singerNameIn(singers, id); };
    if (!resolvePartnerNames(lookup, entry.singerId, entry.partnerIds, entry.partnerNames, true)) return false;
    if (const Song* song = librarySongFor(library, entry.song)) {
        refreshEntrySong(entry.song, *song);
        return true;
    }
    // A song that has left the library is allowed here, but the entry then needs a path and a
    // title of its own.
    entry.song.id = 0;
    return !entry.song.path.empty() && !entry.song.title.empty();
}

// Callers require the result to be below the next id: with ids 2 and 5, a next id of 5 is refused
// and 6 passes. The 0 for an empty set still demands a next id of at least 1.
int32_t largestId(const std::unordered_set<int32_t>& ids) {
    return ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end());
}

}  // namespace

bool installEventState(LibraryState& library, EventStateCopy copy) {
    // During a replacement `library` is the private `next`, so these raises do not reach the live
    // library; `commit` raises its revisions.
    ++library.rotationRevision;
    ++library.queueRevision;
    ++library.historyRevision;
    if (!admitEventState(copy, library)) return false;

    std::unordered_set<int32_t> singerIds;
    // Singers come first because the entries below copy their names from this list, which must be
    // cleaned by then.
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

    // `clamp` would pass NaN on, so it is refused first. A finite value out of range is corrected
    // instead: 1.4 becomes 1.0.
    if (!std::isfinite(copy.musicVolume)) return false;
    if (copy.playbackState != kStopped &&
        !((copy.playbackState == kPlaying || copy.playbackState == kPaused) && copy.current))
        return false;

    // All checks are behind this point, and what follows only moves or assigns, so a refused copy
    // leaves the stored event state as it was.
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
    // Paths b, a, c give the order 1, 0, 2.
    std::vector<uint64_t> order(songs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint64_t a, uint64_t b) { return songs[a].path < songs[b].path; });
    return order;
}

ReplacedLibraryView::SongStamp ReplacedLibraryView::stampOf(const LibraryState& library) noexcept {
    // The event state is not part of the stamp, so `install` compares it separately.
    return SongStamp{library.songRevision, library.songs.size(), library.nextSongId};
}

bool ReplacedLibraryView::step(const LibraryState& library, size_t songs) {
    // A new serial makes any earlier `prepare` against this view void, even if this step finds
    // nothing changed.
    ++serial_;
    whole_ = false;
    const SongStamp now = stampOf(library);
    if (!started_ || now != stamp_) {
        if (started_) ++restarts_;
        started_ = true;
        stamp_ = now;
        pathBlocks_.clear();
        paths_.clear();
        ids_.clear();
        paths_.reserve(now.songCount);
        ids_.reserve(now.songCount);
    }
    const auto& list = library.songs;
    const size_t first = ids_.size();
    // With 2500 songs and steps of 1000, the calls take 1000, 1000 and 500, and the third one
    // answers true. `first` cannot exceed the list size, as an equal stamp means an equal song
    // count.
    const size_t end = first + std::min(songs, list.size() - first);
    if (end > first) {
        size_t bytes = 0;
        for (size_t i = first; i < end; ++i) bytes += list[i].path.size();
        auto block = std::make_unique_for_overwrite<char[]>(bytes);
        char* at = block.get();
        for (size_t i = first; i < end; ++i) {
            const std::string& path = list[i].path;
            std::copy(path.begin(), path.end(), at);
            paths_.emplace_back(at, path.size());
            ids_.push_back(list[i].id);
            at += path.size();
        }
        pathBlocks_.push_back(std::move(block));
    }
    if (ids_.size() < list.size()) return false;
    eventState_ = library.copyEventState();
    // Set only after the copy, so a copy that throws leaves the view not whole.
    whole_ = true;
    return true;
}

struct LibraryReplacement::Prepared {
    // The new list and, once prepared, the event state to install; after
    // install, the replaced ones.
    LibraryState next;
    std::exception_ptr listFailure;  // making the new list failed
    std::exception_ptr failure;      // the last preparation's refusal
    bool eventStateTried = false;    // the last preparation checked an event state
    bool idsReady = false;
    ReplacedLibraryView::SongStamp idsStamp;  // the songs the ids were given against
    // Says that the last preparation saw a whole view, not that it succeeded; a refusal is in
    // `failure`.
    bool prepared = false;
    uint64_t viewSerial = 0;  // the view step prepared against
    bool installed = false;

    void prepareEventState(EventStateCopy copy) {
        reconcile(next, copy);
        eventStateTried = true;
        if (!installEventState(next, std::move(copy))) throw std::runtime_error(kEventStateRefusedMessage);
    }

    // Raises the revisions a replacement raises and installs, or throws
    // its refusal.
    void commit(LibraryState& library) {
        // A second exchange would put the replaced library back.
        if (installed) throw std::logic_error("Library replacement is already installed");
        ++library.songRevision;
        std::exception_ptr refusal = listFailure ? listFailure : failure;
        // When the list or the ids failed before an event state was checked, only the song
        // revision rises.
        if (refusal == nullptr || eventStateTried) {
            ++library.rotationRevision;
            ++library.queueRevision;
            ++library.historyRevision;
        }
        if (refusal) std::rethrow_exception(refusal);
        exchangeLibrary(library, next);
        installed = true;
    }
};

LibraryReplacement::LibraryReplacement(std::vector<Song> given, std::vector<uint64_t> pathOrder)
    : prepared_(std::make_unique<Prepared>()) {
    try {
        // Decide every song's place first, keyed by views of the given
        // paths, then move the songs once.
        std::vector<size_t> kept;  // index into `given` of each new position
        kept.reserve(given.size());
        std::unordered_map<std::string_view, size_t> newPositions;
        newPositions.reserve(given.size());
        for (size_t g = 0; g < given.size(); ++g) {
            if (given[g].path.empty()) continue;
            auto [it, inserted] = newPositions.try_emplace(given[g].path, kept.size());
            // Paths a, b, a give `kept` 2, 1: the third song's data takes place 0.
            if (!inserted) {
                // The later song's data at the earlier song's place (and id).
                kept[it->second] = g;
                continue;
            }
            kept.push_back(g);
        }
        // The keys view paths inside `given`, which the moves below take away.
        newPositions = {};
        std::vector<Song> songs;
        songs.reserve(kept.size());
        for (size_t g : kept) songs.push_back(std::move(given[g]));
        LibraryState& next = prepared_->next;
        next.songs = std::move(songs);
        // A given order holds only while every song kept its place.
        indexPaths(next, kept.size() == given.size() ? std::move(pathOrder) : std::vector<uint64_t>());
        songCount_ = next.songs.size();
    } catch (...) {
        // Kept rather than thrown, so that `commit` raises the song revision along with the
        // refusal.
        prepared_->listFailure = std::current_exception();
    }
}

LibraryReplacement::~LibraryReplacement() = default;

void LibraryReplacement::prepare(const ReplacedLibraryView& view) {
    Prepared& p = *prepared_;
    if (p.installed) throw std::logic_error("Library replacement is already installed");
    p.prepared = view.whole_;
    p.viewSerial = view.serial_;
    p.failure = nullptr;
    p.eventStateTried = false;
    if (p.listFailure || !view.whole_) return;
    try {
        if (!p.idsReady || p.idsStamp != view.stamp_) {
            // `assignIds` overwrites ids in place and may throw halfway; until it finishes, the
            // ids must not count as ready.
            p.idsReady = false;
            int32_t nextId = view.stamp_.nextSongId;
            OldSongIds oldIds;
            oldIds.reserve(view.ids_.size());
            for (size_t i = 0; i < view.ids_.size(); ++i) noteOldSong(oldIds, nextId, view.paths_[i], view.ids_[i]);
            assignIds(p.next, oldIds, nextId);
            p.idsReady = true;
            p.idsStamp = view.stamp_;
        }
        p.prepareEventState(view.eventState_);
    } catch (...) {
        p.failure = std::current_exception();
    }
}

bool LibraryReplacement::install(LibraryState& library, const ReplacedLibraryView& view) {
    Prepared& p = *prepared_;
    // A failed list does not depend on the library, so its refusal is raised without checking
    // whether the view is current.
    if (!p.listFailure) {
        if (!p.prepared || p.viewSerial != view.serial_ || !view.whole_) return false;
        // The cheap serial and stamp tests come before the comparison of the whole event state.
        if (ReplacedLibraryView::stampOf(library) != view.stamp_ || !holdsEventState(library, view.eventState_))
            return false;
    }
    p.commit(library);
    return true;
}

void LibraryReplacement::installNow(LibraryState& library) {
    Prepared& p = *prepared_;
    if (p.installed) throw std::logic_error("Library replacement is already installed");
    p.failure = nullptr;
    p.eventStateTried = false;
    if (!p.listFailure) {
        try {
            const ReplacedLibraryView::SongStamp stamp = ReplacedLibraryView::stampOf(library);
            if (!p.idsReady || p.idsStamp != stamp) {
                p.idsReady = false;
                int32_t nextId = library.nextSongId;
                OldSongIds oldIds;
                oldIds.reserve(library.songs.size());
                // The map views the live library's paths, so it must be gone before `commit`
                // exchanges the lists; its scope ends in this block.
                for (const Song& song : library.songs) noteOldSong(oldIds, nextId, song.path, song.id);
                assignIds(p.next, oldIds, nextId);
                p.idsReady = true;
                p.idsStamp = stamp;
            }
            p.prepareEventState(library.copyEventState());
        } catch (...) {
            p.failure = std::current_exception();
        }
    }
    p.commit(library);
}

void replaceLibrary(LibraryState& library, std::vector<Song> given, std::vector<uint64_t> pathOrder) {
    LibraryReplacement replacement(std::move(given), std::move(pathOrder));
    // The replaced library is freed when `replacement` goes out of scope, so within this call.
    replacement.installNow(library);
}

}  // namespace zarn::core
