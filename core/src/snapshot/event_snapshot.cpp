/*
 * Copies the library state into a snapshot that no longer depends on it. Singers, queue entries
 * and the current performance append their texts to one block and keep offsets, which stay right
 * when the block grows and moves. The history is shared through a cache on the core that is
 * replaced when its revision changes, so the capture also writes to the core.
 */
#include "snapshot/event_snapshot.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "context/core_context.h"

namespace zarn::core {

namespace {
// Keeps every offset within uint32_t, so the cast in `add` loses nothing.
constexpr size_t kMaxBytes = UINT32_MAX;
}  // namespace

void SnapshotTexts::reserve(size_t capacity) {
    capacity = std::min(capacity, kMaxBytes);
    if (capacity > capacity_) resize(capacity);
}

void SnapshotTexts::grow(size_t bytes) {
    if (used_ + bytes > kMaxBytes) throw std::length_error("event snapshot texts past 4 GiB");
    // Doubling keeps repeated growth cheap, and the larger operand covers one long text: capacity
    // 100, used 90 and 200 new bytes give 290. The check above ensures that the cap still leaves
    // enough room.
    resize(std::min(kMaxBytes, std::max(capacity_ * 2, used_ + bytes)));
}

void SnapshotTexts::resize(size_t capacity) {
    std::unique_ptr<char[]> block(new char[capacity]);
    // The new block is filled before it replaces the old one, so a failed allocation changes
    // nothing. On the first call there is nothing to copy, and byte 0 becomes the empty text that
    // `used_` already counts.
    if (block_) std::memcpy(block.get(), block_.get(), used_);
    block[0] = '\0';
    block_ = std::move(block);
    capacity_ = capacity;
}

namespace {

using ZipIdentities = std::vector<std::shared_ptr<const RuzazidZipIdentity>>;

SnapshotEntry flatEntry(const QueueEntry& entry, SnapshotTexts& texts, ZipIdentities& identities) {
    SnapshotEntry flat;
    flat.id = entry.id;
    flat.singerId = entry.singerId;
    flat.songId = entry.song.id;
    flat.partnerIds = entry.partnerIds;
    flat.texts[kTextPath] = texts.add(entry.song.path);
    flat.texts[kTextTitle] = texts.add(entry.song.title);
    flat.texts[kTextArtist] = texts.add(entry.song.artist);
    flat.texts[kTextCdgPath] = texts.add(entry.song.cdgPath);
    flat.texts[kTextProvider] = texts.add(entry.song.ruzazidProvider);
    flat.texts[kTextSingerName] = texts.add(entry.singerName);
    for (size_t slot = 0; slot < kPartnerSlotCount; ++slot)
        flat.texts[kTextPartnerNames + slot] = texts.add(entry.partnerNames[slot]);
    if (entry.song.zipIdentity) {
        // The entry keeps a raw pointer, so this shared reference is what keeps the identity alive
        // as long as the snapshot.
        identities.push_back(entry.song.zipIdentity);
        flat.zipIdentity = entry.song.zipIdentity.get();
    }
    return flat;
}

}  // namespace

std::unique_ptr<zarn_event_snapshot> captureEventSnapshot(zarn_core& core) {
    const LibraryState& state = core.library;
    SnapshotTexts texts;
    // Room for typical texts (a path, title, artist and singer name an
    // entry); longer ones grow the block.
    texts.reserve(1 + state.singers.size() * 16 + (state.queue.size() + 1) * 128);
    ZipIdentities identities;
    std::vector<SnapshotSinger> singers;
    singers.reserve(state.singers.size());
    for (const Singer& singer : state.singers) singers.push_back({singer.id, texts.add(singer.name)});
    std::vector<SnapshotEntry> queue;
    queue.reserve(state.queue.size());
    // A path longer than the string's own room lives elsewhere on the heap:
    // ask for it a few entries ahead, so the copy does not wait on each one.
    constexpr size_t kAhead = 8;
    const size_t count = state.queue.size();
    for (size_t n = 0; n < count; ++n) {
        // The bound keeps the look-ahead inside the queue: with 10 entries only n = 0 and 1
        // prefetch.
        if (n + kAhead < count) __builtin_prefetch(state.queue[n + kAhead].song.path.data());
        queue.push_back(flatEntry(state.queue[n], texts, identities));
    }
    std::optional<SnapshotEntry> current;
    if (state.current) current = flatEntry(*state.current, texts, identities);
    // An unchanged revision reuses the cached copy. A new vector replaces the old one, so earlier
    // snapshots keep theirs. The revision is stored after the copy succeeds, so a failed copy is
    // tried again next time.
    if (!core.historyCache || core.historyCacheRevision != state.historyRevision) {
        core.historyCache = std::make_shared<const std::vector<HistoryEntry>>(state.history);
        core.historyCacheRevision = state.historyRevision;
    }
    // The snapshot's members are const, so they must all be given here, in the order of their
    // declaration.
    return std::unique_ptr<zarn_event_snapshot>(new zarn_event_snapshot{
        std::move(texts), std::move(identities), std::move(singers), std::move(queue), std::move(current), core.historyCache});
}

}  // namespace zarn::core
