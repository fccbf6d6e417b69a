// CallerStream::replace_span: the tail behind a rewritten block moves
// through one fixed buffer, last chunk first when it grows and first chunk
// first when it shrinks, so no chunk is overwritten before it was read.
#include <algorithm>
#include <cstring>

#include "media/caller_stream.h"

namespace tagsmith::media {

namespace {

constexpr const char* kOutOfBounds = "Replacement span exceeds staging bounds";

// Copies size bytes by way of staging, which must hold at least that many. It seeks before the
// write as well, because reading has moved the stream's position.
Status moveChunk(const CallerStream& stream, Bytes& staging, uint64_t from, uint64_t to, uint64_t size) {
    if (auto at = stream.seek_to(from); !at) return at.failure();
    if (auto got = stream.read_exact(staging.data(), size); !got) return got;
    if (auto at = stream.seek_to(to); !at) return at.failure();
    return stream.write_all(staging.data(), size);
}

}  // namespace

Status CallerStream::replace_span(uint64_t offset, uint64_t oldLength, ByteSpan replacement) const {
    auto measured = length();
    if (!measured) return measured.failure();
    const uint64_t size = *measured;
    // offset > size is tested before size - offset is formed, so the unsigned subtraction cannot
    // wrap. With size 100 and offset 90, an oldLength of up to 10 passes.
    if (size > kMaxStreamLength || offset > size || replacement.size() > kMaxReplacement ||
        oldLength > size - offset) {
        return fail(kOutOfBounds);
    }
    const uint64_t newSize = size - oldLength + replacement.size();
    if (newSize > kMaxStreamLength) return fail("Edited stream exceeds 4 GiB");
    // Refused before anything moves, whichever way the tail goes.
    if (!writable_) return fail(kReadOnly);

    const uint64_t tailStart = offset + oldLength;
    const uint64_t tailLength = size - tailStart;
    if (replacement.size() != oldLength && tailLength > 0) {
        Bytes staging(static_cast<size_t>(std::min(kStagingChunk, tailLength)), 0);
        if (replacement.size() > oldLength) {
            const uint64_t shift = replacement.size() - oldLength;
            // The stream must be longer before the first move, because the last chunk lands beyond
            // the old end.
            if (auto grown = set_length(newSize); !grown) return grown;
            uint64_t unmoved = tailLength;
            while (unmoved > 0) {
                const uint64_t chunk = std::min(kStagingChunk, unmoved);
                // Works backwards from the end of the tail. If a chunk were 4 bytes, a 10-byte
                // tail would move as bytes 6 to 9, then 2 to 5, then 0 to 1.
                const uint64_t from = tailStart + unmoved - chunk;
                if (auto moved = moveChunk(*this, staging, from, from + shift, chunk); !moved) return moved;
                unmoved -= chunk;
            }
        } else {
            const uint64_t shrink = oldLength - replacement.size();
            for (uint64_t done = 0; done < tailLength;) {
                const uint64_t chunk = std::min(kStagingChunk, tailLength - done);
                const uint64_t from = tailStart + done;
                if (auto moved = moveChunk(*this, staging, from, from - shrink, chunk); !moved) return moved;
                done += chunk;
            }
        }
    }
    // Shrinking cuts the stream only now, when the tail has moved down; cutting earlier would lose
    // its end. A span that reaches the end of the stream has no tail to move and is resized here
    // whether it grows or shrinks. Growth with a tail was already handled above.
    if (newSize != size && (replacement.size() < oldLength || tailLength == 0)) {
        if (auto cut = set_length(newSize); !cut) return cut;
    }

    // The replacement is written last: when it is longer than the old span it covers the start of
    // the old tail, which must have moved by then.
    if (auto at = seek_to(offset); !at) return at.failure();
    if (auto put = write_all(replacement.data(), replacement.size()); !put) return put;
    if (auto flushed = flush(); !flushed) return flushed;
    if (auto at = seek_to(offset); !at) return at.failure();
    Bytes readBack(replacement.size(), 0);
    if (auto got = read_exact(readBack.data(), readBack.size()); !got) return got;
    // An empty replacement skips the comparison, since its data pointer may be null and memcmp
    // must not be given one.
    if (!replacement.empty() && std::memcmp(readBack.data(), replacement.data(), replacement.size()) != 0) {
        return fail("Exact staged span readback failed");
    }
    return Done{};
}

}  // namespace tagsmith::media
