/*
 * Carries each stream operation to the host through one callback, told apart by an operation code.
 * A negative answer becomes a failure; otherwise it is a count, a position, a length or plain
 * success. No position is kept here: the methods share the host's cursor, so a caller must seek
 * before reading at a given place.
 */
#include "media/caller_stream.h"

#include <limits>

namespace tagsmith::media {

namespace {

constexpr uint32_t kRead = 0, kWrite = 1, kSeek = 2, kLength = 3, kSetLength = 4, kFlush = 5;
constexpr const char* kOutOfRange = "out of range integral type conversion attempted";
// The callback takes a signed offset; a larger value would turn negative in the cast.
constexpr uint64_t kSignedMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

}  // namespace

Outcome<uint64_t> CallerStream::read(uint8_t* destination, uint64_t capacity) const {
    const int64_t got = call(kRead, 0, destination, capacity);
    if (got < 0) return fail(kStreamFailed);
    // A count above the capacity would push read_exact past its buffer and make count - done wrap
    // around.
    if (static_cast<uint64_t>(got) > capacity) return fail("Invalid read count");
    return static_cast<uint64_t>(got);
}

Status CallerStream::read_exact(uint8_t* destination, uint64_t count) const {
    uint64_t done = 0;
    while (done < count) {
        auto got = read(destination + done, count - done);
        if (!got) return got.failure();
        // Zero means the end of the stream; without this test the loop would never finish.
        if (*got == 0) return fail("failed to fill whole buffer");
        done += *got;
    }
    return Done{};
}

Status CallerStream::write_all(const uint8_t* source, uint64_t count) const {
    if (!writable_) return fail(kReadOnly);
    uint64_t done = 0;
    while (done < count) {
        const uint64_t offered = count - done;
        // The host only reads the buffer; the callback type is shared with reads.
        const int64_t put = call(kWrite, 0, const_cast<uint8_t*>(source + done), offered);
        if (put < 0) return fail(kStreamFailed);
        if (static_cast<uint64_t>(put) > offered) return fail("Invalid write count");
        // A host that accepts nothing would otherwise keep this loop running for ever.
        if (put == 0) return fail("failed to write whole buffer");
        done += static_cast<uint64_t>(put);
    }
    return Done{};
}

Outcome<uint64_t> CallerStream::seek(SeekOrigin origin, int64_t offset) const {
    // A seek has no buffer, so the length argument carries the origin instead.
    const int64_t at = call(kSeek, offset, nullptr, static_cast<uint64_t>(origin));
    if (at < 0) return fail(kStreamFailed);
    return static_cast<uint64_t>(at);
}

Outcome<uint64_t> CallerStream::seek_to(uint64_t offset) const {
    if (offset > kSignedMax) return fail(kOutOfRange);
    return seek(SeekOrigin::Start, static_cast<int64_t>(offset));
}

Status CallerStream::rewind() const {
    auto at = seek(SeekOrigin::Start, 0);
    if (!at) return at.failure();
    return Done{};
}

Outcome<uint64_t> CallerStream::length() const {
    const int64_t size = call(kLength, 0, nullptr, 0);
    if (size < 0) return fail(kStreamFailed);
    return static_cast<uint64_t>(size);
}

Outcome<uint64_t> CallerStream::measured_length() const {
    // The position must be taken before the seek to the end, which moves the host's cursor.
    auto saved = position();
    if (!saved) return saved;
    auto end = seek(SeekOrigin::End, 0);
    if (!end) return end;
    auto back = seek_to(*saved);
    if (!back) return back;
    return *end;
}

Status CallerStream::set_length(uint64_t length) const {
    if (!writable_) return fail(kReadOnly);
    if (length > kSignedMax) return fail(kOutOfRange);
    if (call(kSetLength, static_cast<int64_t>(length), nullptr, 0) < 0) return fail(kStreamFailed);
    return Done{};
}

Status CallerStream::flush() const {
    if (call(kFlush, 0, nullptr, 0) < 0) return fail(kStreamFailed);
    return Done{};
}

}  // namespace tagsmith::media
