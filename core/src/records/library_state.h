// The event state of one karaoke night: the song library, the singers in
// rotation order, one queue of songs for all singers, the current
// performance, the history, the playback state and the music volume.
//
// LibraryState holds no lock; the context's mutex guards it. Operations
// answer refusals as values (0, false, none) and change nothing but the
// revision counters that each one raises even when it refuses. Ids of
// every kind are handed out from next-id counters that never move back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/event_state_copy.h"
#include "records/history_entry.h"
#include "records/queue_entry.h"
#include "records/rotation_change_log.h"
#include "records/singer.h"
#include "records/song.h"
#include "records/song_path_index.h"

namespace zarn::core {

inline constexpr int32_t kLargestRecordId = 2147483646;
inline constexpr size_t kSingerLimit = 10000;
inline constexpr size_t kQueueLimit = 100000;
inline constexpr size_t kHistoryLimit = 100000;

enum PlaybackState : int32_t { kStopped = 0, kPlaying = 1, kPaused = 2 };

// True when a next-id counter may still hand out its value.
inline bool idUsable(int32_t next) noexcept { return next >= 1 && next <= kLargestRecordId; }

class LibraryState {
public:
    // Songs
    int32_t addSong(Song song);
    int32_t addSongFromFile(const std::string& path, const std::string& title, const std::string& artist,
                            const std::string& format);
    const Song* findSongByPath(std::string_view path) const noexcept;
    const Song* findSongById(int32_t id) const noexcept;
    std::optional<size_t> songPosition(int32_t id) const noexcept;
    std::span<const Song> songList() const noexcept { return songs; }

    // Singers and rotation order
    int32_t addSinger(std::string name);
    bool updateSinger(int32_t singerId, std::string name);
    bool deleteSinger(int32_t singerId);
    bool moveSingerBefore(int32_t singerId, int32_t beforeSingerId);
    bool applySingerOrder(std::span<const int32_t> order, uint64_t expectedRotationRevision,
                          int32_t activateEntryId, int32_t expectedCurrentSingerId,
                          int32_t expectedCurrentSongId, int32_t expectedPlaybackState, bool keepCurrent);
    const Singer* findSinger(int32_t singerId) const noexcept;

    // Song queue
    int32_t enqueueForSinger(int32_t songId, int32_t singerId);
    bool removeQueuedEntry(int32_t entryId);
    bool moveQueuedEntry(int32_t entryId, int32_t direction);
    bool moveQueuedEntryToTop(int32_t entryId);
    bool moveQueuedEntryToSingerBefore(int32_t entryId, int32_t targetSingerId, int32_t beforeEntryId);
    bool readyQueuedSong(int32_t entryId, bool loadNow, bool keepCurrent);
    void clearQueue();

    // Duet partners
    bool setQueuedEntryPartners(int32_t entryId, std::span<const int32_t> partnerIds, std::string guestName);
    bool setCurrentPartners(int32_t songId, int32_t singerId, std::span<const int32_t> partnerIds,
                            std::string guestName);

    // Current performance, advance and playback
    bool activateQueuedEntry(int32_t entryId);
    bool appendHistory(HistoryEntry entry);
    bool advance();
    bool advanceToNextQueued();
    bool advanceForSinger(int32_t singerId);
    bool previous();
    bool restoreCurrent(int32_t songId, int32_t singerId);
    void clearCurrent();
    bool moveCurrentToSingerBefore(int32_t targetSingerId, int32_t beforeEntryId);
    bool reorderCurrentSingerSongs(std::span<const int32_t> entryIds);
    bool play() noexcept;
    void pause() noexcept;
    void stop() noexcept;
    const char* playbackStatus() const noexcept;
    void setMusicVolume(double volume) noexcept;

    EventStateCopy copyEventState() const;

    // Fields, in the order the records of the context declare them.
    uint64_t rotationRevision = 1;
    uint64_t queueRevision = 1;
    uint64_t historyRevision = 1;
    // Raised by every change of the song library's records.
    uint64_t songRevision = 1;
    int32_t nextSongId = 1;
    int32_t nextSingerId = 1;
    int32_t nextQueueEntryId = 1;
    int32_t nextHistoryEntryId = 1;
    std::vector<Song> songs;
    uint64_t providerSongCount = 0;
    std::vector<uint64_t> songIdIndex;
    SongPathIndex songPathIndex;
    std::vector<Singer> singers;
    std::vector<QueueEntry> queue;
    std::optional<QueueEntry> current;
    std::vector<HistoryEntry> history;
    int32_t playbackState = kStopped;
    double musicVolume = 0.85;
    // Set while an operator history transaction collects the edits' changes.
    ChangeLogLink changeLog;

private:
    // Notes for the change log, made before the list changes.
    void noteSingers(size_t first, size_t removed, size_t added);
    void noteQueue(size_t first, size_t removed, size_t added);
    void noteCurrent() noexcept;
    Singer* singerById(int32_t singerId) noexcept;
    // Position in the queue of the entry with that id.
    std::optional<size_t> queuePosition(int32_t entryId) const noexcept;
    // Position of the singer's first queued entry.
    std::optional<size_t> firstEntryOf(int32_t singerId) const noexcept;
    // Applies a partner list to one performance; see the partner rules.
    bool applyPartnerList(QueueEntry& performance, std::span<const int32_t> partnerIds, std::string guestName,
                          bool refuseUnchanged);
    QueueEntry newPerformance(int32_t entryId, const Song& song, const Singer& singer) const;
};

}  // namespace zarn::core
