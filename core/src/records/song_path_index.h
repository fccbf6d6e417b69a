// The library's positions ordered by song path, compared as unsigned bytes
// (a path that is a prefix of another comes first). Lookup is a lower-bound
// search followed by a byte-exact test: no case folding, no separator or
// Unicode normalisation.
//
// The positions are kept in bounded sorted blocks rather than one flat list,
// so that adding a song moves at most one block's positions: adding songs
// one by one in any path order stays O(n log n) instead of quadratic.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "records/song.h"

namespace zarn::core {

class SongPathIndex {
public:
    // Orders the positions of every song in `songs`.
    void rebuild(const std::vector<Song>& songs);
    // The same from every position of the list, already in path order.
    void rebuildFromOrder(std::vector<uint64_t> order);
    void clear() noexcept;

    // Position of the song whose path equals `path` byte for byte.
    std::optional<uint64_t> find(const std::vector<Song>& songs, std::string_view path) const noexcept;

    // Makes room for inserting a song with `path`; may allocate and throw,
    // but leaves the index unchanged in meaning when it does.
    void prepareInsert(const std::vector<Song>& songs, std::string_view path);
    // Inserts `position` (whose song is already in `songs`) at the lower
    // bound of its path. Must follow prepareInsert for the same path.
    void insert(const std::vector<Song>& songs, uint64_t position) noexcept;

    size_t size() const noexcept { return size_; }
    size_t maxSize() const noexcept;
    // All positions in path order.
    std::vector<uint64_t> positions() const;

private:
    static constexpr size_t kBlockCapacity = 1024;

    // Index of the block into which `path` belongs (the first whose last
    // path is not below it, else the last block).
    size_t blockFor(const std::vector<Song>& songs, std::string_view path) const noexcept;

    std::vector<std::vector<uint64_t>> blocks_;
    size_t size_ = 0;
};

}  // namespace zarn::core
