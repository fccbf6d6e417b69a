/*
 * Finds songs by path through positions into the caller's song vector, sorted by path bytes and
 * cut into blocks so that an insertion shifts only part of them. The index holds no paths, so each
 * call needs the vector it was built for, with paths and positions unchanged. Adding a song takes
 * three steps in order: prepareInsert, append the song to the vector, insert.
 */
#include "records/song_path_index.h"

#include <algorithm>
#include <cstring>

namespace zarn::core {
namespace {

// Unsigned byte order; std::string_view::compare uses char_traits<char>,
// whose order is that of unsigned char.
inline bool pathBefore(std::string_view a, std::string_view b) noexcept { return a.compare(b) < 0; }

}  // namespace

void SongPathIndex::clear() noexcept {
    blocks_.clear();
    size_ = 0;
}

size_t SongPathIndex::maxSize() const noexcept {
    return std::min(blocks_.max_size(), std::vector<uint64_t>().max_size());
}

void SongPathIndex::rebuild(const std::vector<Song>& songs) {
    std::vector<uint64_t> order(songs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](uint64_t a, uint64_t b) { return pathBefore(songs[a].path, songs[b].path); });
    rebuildFromOrder(std::move(order));
}

// Expects positions already sorted by path and does not check this. With a capacity of 8, for
// example, 10 positions would become blocks of 4, 4 and 2.
void SongPathIndex::rebuildFromOrder(std::vector<uint64_t> order) {
    std::vector<std::vector<uint64_t>> blocks;
    const size_t fill = kBlockCapacity / 2;  // half-full blocks leave room for later inserts
    for (size_t start = 0; start < order.size(); start += fill) {
        std::vector<uint64_t> block;
        block.reserve(kBlockCapacity);
        size_t end = std::min(order.size(), start + fill);
        block.assign(order.begin() + static_cast<ptrdiff_t>(start), order.begin() + static_cast<ptrdiff_t>(end));
        blocks.push_back(std::move(block));
    }
    // Swapped in only when complete, so a failed allocation keeps the old index.
    blocks_ = std::move(blocks);
    size_ = order.size();
}

// Picks the first block whose last path is not before the given one. With blocks ending in "c" and
// "f", "d" gives the second; "z" lies past both and also gives the last, where it would be
// appended.
size_t SongPathIndex::blockFor(const std::vector<Song>& songs, std::string_view path) const noexcept {
    if (blocks_.size() == 1) return 0;  // also the one case of an empty block
    auto it = std::lower_bound(blocks_.begin(), blocks_.end(), path,
                               [&](const std::vector<uint64_t>& block, std::string_view p) {
                                   return pathBefore(songs[block.back()].path, p);
                               });
    if (it == blocks_.end()) return blocks_.size() - 1;
    return static_cast<size_t>(it - blocks_.begin());
}

std::optional<uint64_t> SongPathIndex::find(const std::vector<Song>& songs, std::string_view path) const noexcept {
    if (blocks_.empty() || path.empty()) return std::nullopt;
    const std::vector<uint64_t>& block = blocks_[blockFor(songs, path)];
    auto it = std::lower_bound(block.begin(), block.end(), path,
                               [&](uint64_t position, std::string_view p) { return pathBefore(songs[position].path, p); });
    if (it == block.end()) return std::nullopt;
    const std::string& found = songs[*it].path;
    // The search yields the first path not before the wanted one, which may be a different path:
    // "a/b" can land on "a/b.mp3".
    if (found.size() != path.size() || std::memcmp(found.data(), path.data(), path.size()) != 0) return std::nullopt;
    return *it;
}

// Does all the allocating for one insertion, before the song is added, so that a failure here
// leaves the library's records consistent.
void SongPathIndex::prepareInsert(const std::vector<Song>& songs, std::string_view path) {
    if (blocks_.empty()) {
        std::vector<uint64_t> first;
        first.reserve(kBlockCapacity);
        blocks_.push_back(std::move(first));
        return;
    }
    size_t index = blockFor(songs, path);
    std::vector<uint64_t>& block = blocks_[index];
    if (block.size() < kBlockCapacity) return;
    // Split the full block; the upper half moves to a new block after it.
    std::vector<uint64_t> upper;
    upper.reserve(kBlockCapacity);
    upper.assign(block.begin() + kBlockCapacity / 2, block.end());
    // This may move the blocks in memory, so the reference above is not used afterwards. The lower
    // half is cut only once the upper one is in place, so a failure loses no position.
    blocks_.insert(blocks_.begin() + static_cast<ptrdiff_t>(index) + 1, std::move(upper));
    blocks_[index].resize(kBlockCapacity / 2);
}

// The song must already be in the vector. The block is searched afresh because after a split the
// path may belong to either half; both have room.
void SongPathIndex::insert(const std::vector<Song>& songs, uint64_t position) noexcept {
    std::string_view path = songs[position].path;
    std::vector<uint64_t>& block = blocks_[blockFor(songs, path)];
    auto it = std::lower_bound(block.begin(), block.end(), path,
                               [&](uint64_t p, std::string_view key) { return pathBefore(songs[p].path, key); });
    block.insert(it, position);  // room was made by prepareInsert, so this does not allocate
    ++size_;
}

// Returns the positions in path order, the form rebuildFromOrder takes.
std::vector<uint64_t> SongPathIndex::positions() const {
    std::vector<uint64_t> out;
    out.reserve(size_);
    for (const auto& block : blocks_) out.insert(out.end(), block.begin(), block.end());
    return out;
}

}  // namespace zarn::core
