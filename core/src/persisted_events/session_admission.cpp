/*
 * Judges whether a saved or legacy session, already reduced to plain summaries of flags, numbers
 * and counts, is consistent. The C++ wrappers hand their vectors to the extern "C" entry points,
 * which check pointers and counts before an element is read and then run the matching rule
 * function. Each rule function stops at its first failure: the saved check answers only yes or no,
 * the legacy check gives a numbered status. Both fill a set with the singer ids before walking the
 * entries, because entries are looked up in it.
 */
#include "persisted_events/session_admission.h"

#include <cmath>
#include <new>
#include <string_view>

#include "boundary/view_check.h"
#include "persisted_events/singer_id_set.h"
#include "zarn/provider.h"

namespace zarn::core {
namespace {

constexpr uint64_t kMediaFolderBytesLimit = 131072;
constexpr uint64_t kListLimit = 100000;
constexpr uint64_t kNameBytesLimit = 1024;
constexpr uint64_t kPartnerLimit = 4;
constexpr uint32_t kAllPartnerFacts = 0xF;

// An empty array may come with a null pointer, as an empty vector can give, but a pointer that is
// present must still be aligned for T.
template <typename T>
bool arrayWellFormed(const T* items, uint64_t count) noexcept {
    if (count == 0) return items == nullptr || reinterpret_cast<uintptr_t>(items) % alignof(T) == 0;
    if (items == nullptr || reinterpret_cast<uintptr_t>(items) % alignof(T) != 0) return false;
    // Tested before the multiplication, which could otherwise wrap and present a huge array as a
    // short one.
    if (count > UINT64_MAX / sizeof(T)) return false;
    return viewWellFormed(items, count * sizeof(T));
}

// A combined mask asks for all its bits at once: facts 0b01 against bits 0b11 is false.
bool has(uint32_t facts, uint32_t bits) noexcept { return (facts & bits) == bits; }

bool providerPasses(const SavedEntrySummary& e) noexcept {
    if (!has(e.facts, ZARN_SAVED_ENTRY_PROVIDER_TEXT)) return false;
    if (e.providerUnits > 3 || e.providerByteCount < 0 || e.providerByteCount > 12) return false;
    // An empty provider text passes as it stands and is never sent to the normaliser.
    if (e.providerByteCount == 0) return true;
    char code[3];
    uint64_t codeLength = 0;
    AdmissionResult r = zarn_lib_provider_code_normalize(reinterpret_cast<const char*>(e.providerBytes),
                                                         static_cast<uint64_t>(e.providerByteCount), code,
                                                         sizeof code, &codeLength);
    // Text that was not empty but normalises to nothing is refused, unlike the empty text let
    // through above.
    return r.reason == ZARN_REASON_ACCEPTED && codeLength > 0;
}

bool partnersPass(const SavedEntrySummary& e, bool fromHistory, const SingerIdSet& singers) noexcept {
    if (!has(e.facts, ZARN_SAVED_ENTRY_PARTNERS_LIST) || e.partnerCount > kPartnerLimit) return false;
    // Singer id 0 is acceptable only in history; queue entries start at 1. The value -1 is exempt
    // from this bound and has its own rule below.
    int32_t lowest = fromHistory ? 0 : 1;
    for (uint64_t i = 0; i < e.partnerCount; ++i) {
        const SavedPartnerSummary& p = e.partners[i];
        if (!has(p.facts, kAllPartnerFacts)) return false;
        if (p.singerId != -1 && p.singerId < lowest) return false;
        // The double must equal the 32-bit id exactly: 7.5 beside 7 fails, and so does NaN, which
        // equals nothing.
        if (!(p.singerIdNumber == static_cast<double>(p.singerId))) return false;
        if (p.nameBytes < 1 || p.nameBytes > kNameBytesLimit) return false;
        // Only positive ids must differ from the entry's own singer and from earlier partners; id
        // 0 may repeat in history. With at most four partners the nested loop makes no more than
        // six comparisons.
        if (p.singerId > 0) {
            if (p.singerId == e.singerId) return false;
            for (uint64_t j = 0; j < i; ++j)
                if (e.partners[j].singerId == p.singerId) return false;
        }
        // A partner with id -1 may only come last: ids 5, -1 pass, while -1, 5 fail.
        if (p.singerId == -1 && i + 1 != e.partnerCount) return false;
        // A history entry may name a singer who is no longer listed; elsewhere the partner must be
        // in the set.
        if (p.singerId >= 0 && !fromHistory && singers.count(p.singerId) == 0) return false;
    }
    return true;
}

bool savedSessionConsistent(const SavedSessionHeader& h, const SavedSingerSummary* singers, uint64_t singerCount,
                            const SavedEntrySummary* entries, uint64_t entryCount) {
    if (h.schemaVersion != 1 && h.schemaVersion != 2) return false;
    if (h.mediaFolderBytes > kMediaFolderBytesLimit || h.queueCount > kListLimit || h.historyCount > kListLimit)
        return false;
    // Both counts were held to 100000 above, so this sum cannot wrap.
    uint64_t listed = h.queueCount + h.historyCount;
    // One entry beyond the two lists is allowed. It sits at index `listed` and is held to the same
    // rules as a queue entry.
    if (entryCount != listed && entryCount != listed + 1) return false;

    if (has(h.archiveFacts, ZARN_SAVED_ARCHIVE_PRESENT)) {
        if (!has(h.archiveFacts, ZARN_SAVED_ARCHIVE_OBJECT)) return false;
        constexpr uint32_t kNonEmptyArchive = ZARN_SAVED_ARCHIVE_PATH_TEXT | ZARN_SAVED_ARCHIVE_PATH_IS_CURRENT |
                                              ZARN_SAVED_ARCHIVE_PATH_ZIP | ZARN_SAVED_ARCHIVE_MEMBERS_PASS |
                                              ZARN_SAVED_ARCHIVE_MEMBERS_MATCH;
        // An archive that is present but empty needs only the object flag; one that is not empty
        // needs all five facts in the mask.
        if (has(h.archiveFacts, ZARN_SAVED_ARCHIVE_NOT_EMPTY) && !has(h.archiveFacts, kNonEmptyArchive)) return false;
    }

    SingerIdSet known;
    known.reserve(static_cast<size_t>(singerCount));
    for (uint64_t i = 0; i < singerCount; ++i) {
        const SavedSingerSummary& s = singers[i];
        if (s.isObject != 1 || s.id < 1 || s.nameBytes < 1 || s.nameBytes > kNameBytesLimit) return false;
        // insert reports false for an id already in the set, so a duplicate singer refuses the
        // session.
        if (!known.insert(s.id).second) return false;
    }

    for (uint64_t p = 0; p < entryCount; ++p) {
        const SavedEntrySummary& e = entries[p];
        if (!has(e.facts, ZARN_SAVED_ENTRY_OBJECT)) return false;
        // Position alone decides the origin, and the entry's own flag must agree. With 2 queued
        // and 3 in history, indexes 0 and 1 are queue, 2 to 4 are history, and 5 is the extra
        // entry.
        bool fromHistory = p >= h.queueCount && p < listed;
        if (has(e.facts, ZARN_SAVED_ENTRY_FROM_HISTORY) != fromHistory) return false;
        int32_t lowest = fromHistory ? 0 : 1;
        if (has(e.facts, ZARN_SAVED_ENTRY_ARCHIVE_MEMBERS) &&
            !has(e.facts, ZARN_SAVED_ENTRY_PATH_ZIP | ZARN_SAVED_ENTRY_MEMBERS_PASS))
            return false;
        if (has(e.facts, ZARN_SAVED_ENTRY_PARTNERS) && !partnersPass(e, fromHistory, known)) return false;
        if (has(e.facts, ZARN_SAVED_ENTRY_PROVIDER) && !providerPasses(e)) return false;
        if (e.singerId < lowest) return false;
        // An entry without a path can only be found by its song id, which must then be positive.
        if (!has(e.facts, ZARN_SAVED_ENTRY_HAS_PATH) && e.songId <= 0) return false;
    }
    return true;
}

// Returns the number of the first rule broken, or 0. Tests on the summary run in ascending order
// before those on singers and entries, so reordering them changes which status a session with
// several faults gets.
uint64_t legacyStatus(const LegacySessionSummary& s, const LegacySingerSummary* singers, uint64_t singerCount,
                      const LegacyEntrySummary* entries, uint64_t entryCount) {
    if (s.version != 1 && s.version != 2) return 1;
    // Either flag is enough here, so has() would be wrong: it would demand both.
    if ((s.facts & (ZARN_LEGACY_MEDIA_FOLDER_EMPTY | ZARN_LEGACY_MEDIA_FOLDER_ABSOLUTE)) == 0) return 2;
    if (!has(s.lists, ZARN_LEGACY_LIST_SINGERS)) return 3;
    if (!has(s.lists, ZARN_LEGACY_LIST_QUEUE)) return 4;
    if (!has(s.lists, ZARN_LEGACY_LIST_HISTORY)) return 5;
    if (!has(s.lists, ZARN_LEGACY_LIST_FILLER_TRACKS)) return 6;
    // Each test is written so that NaN fails it.
    bool positionUsable = has(s.facts, ZARN_LEGACY_POSITION_NUMBER) && std::isfinite(s.position) &&
                          s.position >= 0 && std::isfinite(s.position * 1000.0);
    // The reported value is the position times 1000, so that product must be finite too: 1e306 is
    // finite, but multiplied by 1000 it overflows to infinity.
    if (!positionUsable) return 7;
    auto volumeUsable = [](double v) { return std::isfinite(v) && v >= 0.0 && v <= 1.0; };
    if (!has(s.facts, ZARN_LEGACY_MUSIC_VOLUME_NUMBER | ZARN_LEGACY_FILLER_VOLUME_NUMBER) ||
        !volumeUsable(s.musicVolume) || !volumeUsable(s.fillerVolume))
        return 8;

    SingerIdSet known;
    known.reserve(static_cast<size_t>(singerCount));
    for (uint64_t i = 0; i < singerCount; ++i) {
        if (singers[i].id < 1 || singers[i].nameUnits == 0) return 9;
        if (!known.insert(singers[i].id).second) return 9;
    }

    constexpr uint32_t kAbsoluteSong = ZARN_LEGACY_ENTRY_HAS_SONG_PATH | ZARN_LEGACY_ENTRY_SONG_PATH_ABSOLUTE;
    constexpr uint32_t kConsistentRelative =
        ZARN_LEGACY_ENTRY_RELATIVE_NOT_EMPTY | ZARN_LEGACY_ENTRY_RELATIVE_IS_RELATIVE |
        ZARN_LEGACY_ENTRY_RELATIVE_NO_PARENT | ZARN_LEGACY_ENTRY_MEDIA_FOLDER_SET | ZARN_LEGACY_ENTRY_PATHS_AGREE;
    for (uint64_t i = 0; i < entryCount; ++i) {
        const LegacyEntrySummary& e = entries[i];
        // Id 0 gets past this test, but listed ids start at 1, so the lookup below refuses it
        // unless the entry is from history.
        if (e.singerId < 0 || !has(e.facts, kAbsoluteSong)) return 10;
        if (!has(e.facts, ZARN_LEGACY_ENTRY_FROM_HISTORY) && known.count(e.singerId) == 0) return 10;
        // Relative paths matter only in version 2, and only when present. As entries are walked in
        // order, an 11 from an early entry hides a 10 from a later one.
        if (s.version == 2 && has(e.facts, ZARN_LEGACY_ENTRY_RELATIVE_PRESENT) && !has(e.facts, kConsistentRelative))
            return 11;
    }
    if (has(s.facts, ZARN_LEGACY_CURRENT_MALFORMED)) return 12;
    return 0;
}

}  // namespace

bool admitSavedSession(const SavedSessionHeader& header, const std::vector<SavedSingerSummary>& singers,
                       const std::vector<SavedEntrySummary>& entries) noexcept {
    if (singers.size() > kSavedSessionSingerLimit || entries.size() > kSavedSessionEntryLimit) return false;
    return zarn_lib_saved_session_check(&header, singers.data(), singers.size(), entries.data(), entries.size()) == 1;
}

LegacySessionStatus admitLegacySession(const LegacySessionSummary& summary,
                                       const std::vector<LegacySingerSummary>& singers,
                                       const std::vector<LegacyEntrySummary>& entries) noexcept {
    LegacySessionStatus status{};
    // A refused call leaves no status to pass on, so one is supplied here; it shares its number
    // with an unusable position.
    if (zarn_lib_legacy_session_check(&summary, singers.data(), singers.size(), entries.data(), entries.size(),
                                      &status) != 1)
        return LegacySessionStatus{7, 0.0};
    return status;
}

}  // namespace zarn::core

using namespace zarn::core;

extern "C" int zarn_lib_saved_session_check(const SavedSessionHeader* header, const SavedSingerSummary* singers,
                                            uint64_t singerCount, const SavedEntrySummary* entries,
                                            uint64_t entryCount) noexcept {
    if (singerCount > kSavedSessionSingerLimit || entryCount > kSavedSessionEntryLimit) return 0;
    if (!slotWellFormed(header) || !arrayWellFormed(singers, singerCount) || !arrayWellFormed(entries, entryCount))
        return 0;
    // Filling the id set can run out of memory, and an exception leaving a noexcept function would
    // end the process, so it becomes a refusal.
    try {
        return savedSessionConsistent(*header, singers, singerCount, entries, entryCount) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

extern "C" int zarn_lib_legacy_session_check(const LegacySessionSummary* summary, const LegacySingerSummary* singers,
                                             uint64_t singerCount, const LegacyEntrySummary* entries,
                                             uint64_t entryCount, LegacySessionStatus* status) noexcept {
    if (!slotWellFormed(summary) || !slotWellFormed(status) || !arrayWellFormed(singers, singerCount) ||
        !arrayWellFormed(entries, entryCount))
        return 0;
    // The status slot must lie apart from the inputs. The products cannot wrap, because
    // arrayWellFormed has already bounded both counts.
    if (viewsOverlap(status, sizeof *status, summary, sizeof *summary) ||
        viewsOverlap(status, sizeof *status, singers, singerCount * sizeof *singers) ||
        viewsOverlap(status, sizeof *status, entries, entryCount * sizeof *entries))
        return 0;
    try {
        // The value is filled in only for status 0: a position of 12.5 gives 12500, while any
        // other status carries 0.
        uint64_t code = legacyStatus(*summary, singers, singerCount, entries, entryCount);
        *status = LegacySessionStatus{code, code == 0 ? summary->position * 1000.0 : 0.0};
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
