// What the core does with the performance history beyond appending to it:
// replaying a past performance, rebuilding a saved event entry by entry
// (history entries, partners, karaoke ZIP identities) and the event reset.
// Refusals change nothing but the revision counters named below.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "records/library_state.h"

namespace zarn::core {

// Makes the history entry the current performance again, for the singer,
// with a new queue entry id and a fresh copy of the library song. Raises
// queueRevision first, whatever the outcome.
bool replayHistoryEntry(LibraryState& state, int32_t historyEntryId, int32_t singerId);

// Empties singers, queue, current performance and history, stops playback
// and raises the three revisions. Songs, volume and id counters stay.
void resetEvent(LibraryState& state) noexcept;

// Appends a history entry for a song given by the host (a library copy or
// one built from a media path). The song settles onto the library's own
// record of the same path; the name falls back to the singer's present
// name, then "Singer". Raises historyRevision unless refused at once.
bool appendRestoredHistory(LibraryState& state, Song song, int32_t singerId, std::string singerName,
                           double playedAt);

// An identity from the host's two member records (audio, graphics), or
// null unless both are present with names of 1 to 1024 bytes.
struct ArchiveMemberText {
    const char* name = nullptr;
    uint32_t crc32 = 0;
    uint32_t bytes = 0;
};
std::shared_ptr<const RuzazidZipIdentity> makeRuzazidZipIdentity(const ArchiveMemberText* audio,
                                                                 const ArchiveMemberText* graphics);

// Whether the identity may belong to a song at that path (a ".zip" path,
// sound and distinct member names, sizes within 512 MiB).
bool admitArchiveIdentity(std::string_view path, const RuzazidZipIdentity& identity) noexcept;

// Give the song of the target its new identity after admitArchiveIdentity.
// The stopped current performance and queue entries raise queueRevision,
// history entries (by position) historyRevision.
bool restoreCurrentArchiveIdentity(LibraryState& state, std::shared_ptr<const RuzazidZipIdentity> identity);
bool restoreQueueEntryArchiveIdentity(LibraryState& state, int32_t entryId,
                                      std::shared_ptr<const RuzazidZipIdentity> identity);
bool restoreHistoryArchiveIdentity(LibraryState& state, int32_t position,
                                   std::shared_ptr<const RuzazidZipIdentity> identity);

struct RestoredPartner {
    int32_t singerId = 0;  // a singer id, -1 a guest, 0 a named partner without id
    std::string name;
};

// Sets the partner slots of the history entry at `position` exactly as
// given, after the restore check of partner lists; raises historyRevision.
bool restoreHistoryPartners(LibraryState& state, int32_t position, std::span<const RestoredPartner> partners);

}  // namespace zarn::core
