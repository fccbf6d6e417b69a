// The event snapshot behind the C handle: singers, queue and the current
// performance copied flat (their texts side by side in one block, entries
// holding offsets), and a shared reference to the context's cached copy of
// the history. Built whole before it is handed out and never changed
// afterwards, so readers on any thread need no lock. The flat copy costs
// a few allocations however long the queue, not one or more per entry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <optional>
#include <vector>

#include "records/duet_partners.h"
#include "records/history_entry.h"
#include "records/song.h"

struct zarn_core;

namespace zarn::core {

// Positions of an entry's texts. Offset 0 is the empty text.
enum SnapshotText : size_t {
    kTextPath,
    kTextTitle,
    kTextArtist,
    kTextCdgPath,
    kTextProvider,
    kTextSingerName,
    kTextPartnerNames,  // four of them
    kSnapshotTextCount = kTextPartnerNames + kPartnerSlotCount,
};

// A queue entry or the current performance as the snapshot keeps it; the
// snapshot holds a reference to each ZIP identity its entries point to.
struct SnapshotEntry {
    int32_t id = 0;
    int32_t singerId = 0;
    int32_t songId = 0;
    PartnerIds partnerIds{};
    std::array<uint32_t, kSnapshotTextCount> texts{};
    const RuzazidZipIdentity* zipIdentity = nullptr;
};

struct SnapshotSinger {
    int32_t id = 0;
    uint32_t name = 0;
};

// Every text of the singers, queue and current performance, each ended by
// a NUL byte; the block begins with the empty text. Offsets are 32 bits: a
// night's texts past 4 GiB (a hundred times what a saved event may hold)
// fail the capture.
class SnapshotTexts {
public:
    SnapshotTexts() = default;
    SnapshotTexts(SnapshotTexts&&) noexcept = default;
    SnapshotTexts& operator=(SnapshotTexts&&) noexcept = default;

    void reserve(size_t capacity);
    // The text's offset; throws when memory runs out or past 4 GiB.
    uint32_t add(const std::string& text) {
        if (text.empty()) return 0;
        const size_t bytes = text.size() + 1;
        if (used_ + bytes > capacity_) grow(bytes);
        std::memcpy(block_.get() + used_, text.c_str(), bytes);
        const auto at = static_cast<uint32_t>(used_);
        used_ += bytes;
        return at;
    }
    const char* at(uint32_t offset) const noexcept { return offset == 0 ? "" : block_.get() + offset; }

private:
    void grow(size_t bytes);
    void resize(size_t capacity);

    std::unique_ptr<char[]> block_;
    size_t used_ = 1;
    size_t capacity_ = 0;
};

}  // namespace zarn::core

struct zarn_event_snapshot {
    const zarn::core::SnapshotTexts texts;
    const std::vector<std::shared_ptr<const zarn::core::RuzazidZipIdentity>> zipIdentities;
    const std::vector<zarn::core::SnapshotSinger> singers;
    const std::vector<zarn::core::SnapshotEntry> queue;
    const std::optional<zarn::core::SnapshotEntry> current;
    const std::shared_ptr<const std::vector<zarn::core::HistoryEntry>> history;
};

namespace zarn::core {

// Under the context's lock: the history cache renewed when historyRevision
// has moved, then the snapshot. Throws when memory runs out.
std::unique_ptr<zarn_event_snapshot> captureEventSnapshot(zarn_core& core);

}  // namespace zarn::core
