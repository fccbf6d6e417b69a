// The library's view of a host stream: one tagsmith_stream_fn and its
// context. Nothing is buffered; every operation is one or more host calls,
// and any negative answer fails at once without a retry.
#pragma once

#include <cstdint>

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "zarn/tagsmith_media.h"

namespace tagsmith::media {

inline constexpr const char* kStreamFailed = "Caller stream operation failed or was cancelled";
inline constexpr const char* kReadOnly = "Read-only stream";

enum class SeekOrigin : uint64_t { Start = 0, End = 1, Current = 2 };

class CallerStream {
public:
    CallerStream(tagsmith_stream_fn callback, void* context, bool writable)
        : callback_(callback), context_(context), writable_(writable) {}

    bool writable() const { return writable_; }

    // One host read; a short count is valid, 0 only at the end.
    Outcome<uint64_t> read(uint8_t* destination, uint64_t capacity) const;
    Status read_exact(uint8_t* destination, uint64_t count) const;
    Status write_all(const uint8_t* source, uint64_t count) const;
    Outcome<uint64_t> seek(SeekOrigin origin, int64_t offset) const;
    // Offsets from the start above the signed range never reach the host.
    Outcome<uint64_t> seek_to(uint64_t offset) const;
    Outcome<uint64_t> position() const { return seek(SeekOrigin::Current, 0); }
    Status rewind() const;
    Outcome<uint64_t> length() const;
    // Position kept: seek to the end for the length, then back.
    Outcome<uint64_t> measured_length() const;
    Status set_length(uint64_t length) const;
    Status flush() const;

    // Replaces [offset, offset + oldLength) with the replacement, moving the
    // rest through a fixed 1 MiB buffer, then reads the new bytes back.
    Status replace_span(uint64_t offset, uint64_t oldLength, ByteSpan replacement) const;

private:
    int64_t call(uint32_t operation, int64_t offset, uint8_t* buffer, uint64_t length) const {
        return callback_(context_, operation, offset, buffer, length);
    }

    tagsmith_stream_fn callback_;
    void* context_;
    bool writable_;
};

// Bounds of a stream and of one staged replacement, inclusive.
inline constexpr uint64_t kMaxStreamLength = 4294967296ULL;
inline constexpr uint64_t kMaxReplacement = 16777216;
inline constexpr uint64_t kStagingChunk = 1048576;

}  // namespace tagsmith::media
