// The consistency check of a karaoke state before it replaces the live one.
#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "boundary/view_check.h"
#include "zarn/state.h"

using namespace zarn::core;

namespace {

constexpr uint64_t kSingerLimit = 10000;
constexpr uint64_t kItemLimit = 100000;

// Checks that a list can be read or written as count items at the given alignment. An empty list
// passes with any pointer, since nothing is accessed through it.
template <typename T>
bool listUsable(const T* items, uint64_t count, uint64_t alignment) noexcept {
    if (count == 0) return true;
    // The division keeps the byte size below from wrapping to a small number that would pass.
    if (items == nullptr || count > UINT64_MAX / sizeof(T)) return false;
    return viewWellFormed(items, count * sizeof(T)) && reinterpret_cast<uintptr_t>(items) % alignment == 0;
}

// Ids of a state are handed out in sequence, so they usually sit close
// together: then a bit per id sorts them in one pass and finds repeats on
// the way. Scattered ids (or no memory for the bits) take a comparison sort.
class IdBits {
public:
    // Sorts ids[0..count) ascending; false when two are equal.
    bool sortUnique(int32_t* ids, uint64_t count) noexcept {
        words_.clear();
        int32_t largest = 0;
        for (uint64_t i = 0; i < count; ++i) {
            // A negative id has no place in the bit table, so such a list is sorted by comparing;
            // zero takes the same way.
            if (ids[i] < 1) return sortUniqueByComparing(ids, count);
            largest = std::max(largest, ids[i]);
        }
        // Ids run from 0 to largest, so an id of 130 needs 130 / 64 + 1 = 3 words.
        const uint64_t wordCount = static_cast<uint64_t>(largest) / 64 + 1;
        // Keeps the table in proportion to the list: 10 ids may use up to 1034 words, which covers
        // ids up to 66175.
        if (wordCount > count + 1024) return sortUniqueByComparing(ids, count);
        try {
            words_.assign(wordCount, 0);
        } catch (...) {
            return sortUniqueByComparing(ids, count);
        }
        for (uint64_t i = 0; i < count; ++i) {
            const auto id = static_cast<uint32_t>(ids[i]);
            uint64_t& word = words_[id / 64];
            const uint64_t bit = uint64_t{1} << (id % 64);
            // On a repeat the ids are still unsorted and the bits incomplete, so after false
            // neither may be relied on.
            if ((word & bit) != 0) return false;
            word |= bit;
        }
        uint64_t written = 0;
        // Each round takes the lowest set bit and clears it, so ids come out ascending; bit 2 of
        // word 2 gives 2 * 64 + 2 = 130. Overwriting ids is fine because their values are all held
        // in the bits by now.
        for (uint64_t w = 0; w < wordCount; ++w)
            for (uint64_t word = words_[w]; word != 0; word &= word - 1)
                ids[written++] = static_cast<int32_t>(w * 64 + static_cast<uint64_t>(std::countr_zero(word)));
        return true;
    }

    // Whether the id was among the last sorted ones.
    bool contains(const int32_t* sorted, uint64_t count, int32_t id) const noexcept {
        // No words means the last sort went by comparing, so the caller must pass that same sorted
        // array, unchanged since.
        if (words_.empty()) return std::binary_search(sorted, sorted + count, id);
        if (id < 0) return false;
        const auto at = static_cast<uint32_t>(id);
        return at / 64 < words_.size() && (words_[at / 64] >> (at % 64) & 1) != 0;
    }

private:
    bool sortUniqueByComparing(int32_t* ids, uint64_t count) noexcept {
        words_.clear();
        std::sort(ids, ids + count);
        // Sorting puts equal ids side by side, so finding no equal neighbours proves them unique.
        return std::adjacent_find(ids, ids + count) == ids + count;
    }

    // Bit id % 64 of word id / 64 stands for one id.
    std::vector<uint64_t> words_;
};

// Sorts ids[0..count); true when no two are equal and the largest lies
// below `next`.
bool uniqueAndBelow(IdBits& bits, int32_t* ids, uint64_t count, int32_t next) noexcept {
    if (!bits.sortUnique(ids, count)) return false;
    // After sorting the last id is the largest, so one comparison covers the list.
    return count == 0 || ids[count - 1] < next;
}

}  // namespace

// Stops at the first failure. Scratch holds one id per record: singers, then performances, then
// history. Content offsets count through the lists in that order, so with 3 singers and 2
// performances the second history record is 3 + 2 + 1 = 6. A repeated id, or one not below its
// next id, is reported just past the end of its list.
extern "C" AdmissionResult zarn_lib_state_records_check(
    const zarn_state_singer_item* singers, uint64_t singerCount, const zarn_state_performance_item* performances,
    uint64_t performanceCount, const zarn_state_history_item* history, uint64_t historyCount,
    const zarn_state_check_parameters* parameters, int32_t* scratch, uint64_t scratchCount) noexcept {
    if (singerCount > kSingerLimit) return refused(ZARN_REASON_COUNT_LIMIT, 0, kSingerLimit, singerCount);
    if (!slotWellFormed(parameters)) return refused(ZARN_REASON_INVALID_VIEW);
    const zarn_state_check_parameters& p = *parameters;
    const uint64_t largerCount = std::max(performanceCount, historyCount);
    // performanceCount includes the current performance, which does not count towards the limit.
    // Testing performanceCount < has_current first keeps the subtraction from wrapping.
    if (p.has_current > 1 || p.history_absent > 1 || historyCount > kItemLimit || performanceCount < p.has_current ||
        performanceCount - p.has_current > kItemLimit || (p.history_absent == 1 && historyCount > 0))
        return refused(ZARN_REASON_COUNT_LIMIT, 0, kItemLimit, largerCount);
    // The limits above hold this sum to 210001 at most, so it cannot overflow.
    const uint64_t total = singerCount + performanceCount + historyCount;
    if (scratchCount < total) return refused(ZARN_REASON_OUTPUT_TOO_SMALL, 0, total, scratchCount);
    if (!listUsable(singers, singerCount, 4) || !listUsable(performances, performanceCount, 8) ||
        !listUsable(history, historyCount, 8) || !listUsable(scratch, scratchCount, 4))
        return refused(ZARN_REASON_INVALID_VIEW);
    const uint64_t scratchBytes = scratchCount * sizeof(int32_t);
    // Scratch is written while the lists are still being read. The lists may overlap one another,
    // as they are not written.
    if (viewsOverlap(scratch, scratchBytes, singers, singerCount * sizeof *singers) ||
        viewsOverlap(scratch, scratchBytes, performances, performanceCount * sizeof *performances) ||
        viewsOverlap(scratch, scratchBytes, history, historyCount * sizeof *history) ||
        viewsOverlap(scratch, scratchBytes, parameters, sizeof *parameters))
        return refused(ZARN_REASON_INVALID_VIEW);

    IdBits singerBits;
    int32_t* singerIds = scratch;
    for (uint64_t i = 0; i < singerCount; ++i) {
        if (singers[i].id < 1 || singers[i].named != 1) return refused(ZARN_REASON_INVALID_CONTENT, i);
        singerIds[i] = singers[i].id;
    }
    // Has to run before the performance loop, whose singer lookups depend on this sort.
    if (!uniqueAndBelow(singerBits, singerIds, singerCount, p.next_singer_id))
        return refused(ZARN_REASON_INVALID_CONTENT, singerCount);

    int32_t* performanceIds = scratch + singerCount;
    for (uint64_t i = 0; i < performanceCount; ++i) {
        const zarn_state_performance_item& item = performances[i];
        bool singerKnown = singerBits.contains(singerIds, singerCount, item.singer_id);
        if (item.id < 1 || item.song_known != 1 || item.reserved != 0 || !singerKnown)
            return refused(ZARN_REASON_INVALID_CONTENT, singerCount + i);
        performanceIds[i] = item.id;
    }
    IdBits bits;
    if (!uniqueAndBelow(bits, performanceIds, performanceCount, p.next_performance_id))
        return refused(ZARN_REASON_INVALID_CONTENT, singerCount + performanceCount);

    // When the history is absent, next_history_id goes unchecked too.
    if (p.history_absent == 0) {
        int32_t* historyIds = performanceIds + performanceCount;
        const uint64_t base = singerCount + performanceCount;
        // The singer of a history record need not be among the singers; an id of 0 or more is
        // enough.
        for (uint64_t i = 0; i < historyCount; ++i) {
            const zarn_state_history_item& item = history[i];
            // Negative zero passes: it compares equal to zero.
            if (item.id < 1 || item.singer_id < 0 || item.song_known != 1 || item.reserved != 0 ||
                !std::isfinite(item.played_at) || item.played_at < 0.0)
                return refused(ZARN_REASON_INVALID_CONTENT, base + i);
            historyIds[i] = item.id;
        }
        // The bits can be reused because nothing looks up performance ids after their own check.
        if (!uniqueAndBelow(bits, historyIds, historyCount, p.next_history_id))
            return refused(ZARN_REASON_INVALID_CONTENT, total);
    }
    // An older state carries no history, but its volume must still be a
    // number: a NaN volume would silence the show after the import.
    if (!std::isfinite(p.music_volume)) return refused(ZARN_REASON_INVALID_CONTENT, total);
    // Any playback state other than 0 needs a current performance.
    if (p.playback_state > 2 || (p.playback_state != 0 && p.has_current == 0))
        return refused(ZARN_REASON_INVALID_CONTENT, total);
    return admitted();
}
