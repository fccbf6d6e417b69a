// The caller stream over misbehaving hosts, and the staged span
// replacement: chunk order, bounds, read-back and read-only streams.
#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <string>

#include "media/caller_stream.h"
#include "memory_stream.h"

namespace {

using tagsmith::Bytes;
using tagsmith::ByteSpan;
using tagsmith::media::CallerStream;
using tagsmith::media::SeekOrigin;
using tagsmith::testing::MemoryStream;

constexpr uint64_t kMiB = 1048576;

// The i / 251 term breaks the 256-byte period that i * 7 alone would have. Bytes 0 and 256 come
// out as 0 and 1, so a chunk landing a multiple of 256 away from its place still shows up as a
// mismatch.
Bytes counting(size_t n) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

// The stream gets the host's address as its callback context, so the host must outlive it. Tests
// build a new stream for a call and still find the position and the recorded operations in the
// host.
CallerStream over(MemoryStream& host, bool writable = true) { return CallerStream(&MemoryStream::call, &host, writable); }

TEST(CallerStream, ReadExactCopesWithShortReadsAndFailsOnEarlyEnd) {
    MemoryStream host;
    host.data = counting(100);
    // With at most 7 bytes per transfer, 100 bytes take at least 15 reads, so read_exact has to
    // loop and advance its target pointer.
    host.maxTransfer = 7;
    Bytes out(100);
    ASSERT_TRUE(over(host).read_exact(out.data(), out.size()).ok());
    EXPECT_EQ(out, host.data);

    // From position 90 the host has 10 bytes left for a request of 20. Running out part way is an
    // error, not a short success.
    host.position = 90;
    auto shortRead = over(host).read_exact(out.data(), 20);
    ASSERT_FALSE(shortRead.ok());
    EXPECT_EQ(shortRead.error(), "failed to fill whole buffer");

    // A request for zero bytes succeeds without reaching the host, which the cleared operation
    // list proves.
    host.operations.clear();
    EXPECT_TRUE(over(host).read_exact(out.data(), 0).ok());
    EXPECT_TRUE(host.operations.empty());
}

TEST(CallerStream, HostLiesAndFailuresBecomeTheirTexts) {
    struct Case {
        const char* name;
        // A plain function pointer is enough here because the lambdas in the table capture
        // nothing.
        void (*setUp)(MemoryStream&);
        bool write;
        const char* error;
    };
    // The buffer below holds 8 bytes, so a write answer of 9 claims more than was offered, 0 makes
    // no progress and -1 is a failure. Calls are numbered from zero, so failAtCall = 0 hits the
    // very first one.
    const Case cases[] = {
        {"read reports one byte more", [](MemoryStream& h) { h.readExtra = 1; }, false, "Invalid read count"},
        {"read fails", [](MemoryStream& h) { h.failAtCall = 0; }, false, "Caller stream operation failed or was cancelled"},
        {"write reports nothing", [](MemoryStream& h) { h.writeAnswer = 0; }, true, "failed to write whole buffer"},
        {"write reports more", [](MemoryStream& h) { h.writeAnswer = 9; }, true, "Invalid write count"},
        {"write fails", [](MemoryStream& h) { h.writeAnswer = -1; }, true, "Caller stream operation failed or was cancelled"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        MemoryStream host;
        // Sixteen bytes for an 8-byte request keep the end of the data out of play, so the error
        // can come only from the misbehaviour set up in the row.
        host.data = counting(16);
        row.setUp(host);
        Bytes buffer(8);
        auto done = row.write ? over(host).write_all(buffer.data(), buffer.size())
                              : over(host).read_exact(buffer.data(), buffer.size());
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error(), row.error);
    }
}

TEST(CallerStream, ReadOnlyStreamRefusesWritesWithoutCallingButFlushes) {
    MemoryStream host;
    host.data = counting(16);
    const CallerStream stream = over(host, false);
    Bytes buffer(4);
    EXPECT_EQ(stream.write_all(buffer.data(), 4).error(), "Read-only stream");
    EXPECT_EQ(stream.set_length(3).error(), "Read-only stream");
    EXPECT_TRUE(host.operations.empty());
    EXPECT_TRUE(stream.flush().ok());
    // Operation 5 is the flush. It is the sole entry, so the two refused calls before it left no
    // trace in the host.
    EXPECT_EQ(host.operations, std::vector<uint32_t>{5});
}

TEST(CallerStream, SeeksPassOffsetsAndRefuseTheUnrepresentable) {
    MemoryStream host;
    host.data = counting(100);
    const CallerStream stream = over(host);
    EXPECT_EQ(*stream.seek(SeekOrigin::End, -10), 90u);
    EXPECT_EQ(*stream.position(), 90u);
    // 2^63 is one more than the largest int64_t, the type in which the callback takes its offset,
    // so the seek must be refused rather than wrapped to a negative number.
    auto tooFar = stream.seek_to(uint64_t(1) << 63);
    EXPECT_EQ(tooFar.error(), "out of range integral type conversion attempted");
    // Position 40 is neither the start nor the end, so a measurement that moved the stream and did
    // not put it back would be seen.
    host.position = 40;
    EXPECT_EQ(*stream.measured_length(), 100u);
    EXPECT_EQ(host.position, 40u);
}

// Every chunk the staged replacement moves, as (from, to, size) in call order.
struct Move {
    uint64_t from, to, size;
    // EXPECT_EQ on vectors of moves needs this comparison, which covers from, to and size.
    bool operator==(const Move&) const = default;
};

// Seeks come in pairs, source then target, and pair k belongs to read size k. Seeks {10, 20} with
// sizes {5} give the move (10, 20, 5). This holds only while each chunk is fetched by a single
// read.
std::vector<Move> moves(const std::vector<int64_t>& seeks, const std::vector<uint64_t>& sizes) {
    std::vector<Move> out;
    // The loop stops when either list runs out, so an unpaired last seek or an extra read size is
    // ignored.
    for (size_t i = 0; i + 1 < seeks.size() && i / 2 < sizes.size(); i += 2) out.push_back({uint64_t(seeks[i]), uint64_t(seeks[i + 1]), sizes[i / 2]});
    return out;
}

// Records seeks and transfers so the chunk order can be checked.
struct RecordingStream : MemoryStream {
    std::vector<int64_t> seekTargets;
    std::vector<uint64_t> readSizes;
    static int64_t record(void* context, uint32_t op, int64_t offset, uint8_t* buffer, uint64_t length) {
        auto* self = static_cast<RecordingStream*>(context);
        // Operation 2 is a seek. Those with a non-zero length are passed on but not recorded,
        // which keeps them out of the source and target pairs.
        if (op == 2 && length == 0) self->seekTargets.push_back(offset);
        // This is the length asked for, not the number of bytes the host delivers.
        if (op == 0) self->readSizes.push_back(length);
        return MemoryStream::call(context, op, offset, buffer, length);
    }
};

TEST(ReplaceSpan, ResultHoldsHeadReplacementAndTail) {
    struct Case {
        const char* name;
        size_t size, offset, oldLength, newLength;
    };
    // In the last two rows the size is the tail plus the old span. For example, 3 MiB + 5 + 64
    // with an old length of 64 leaves a tail of 3 MiB + 5, which does not divide into whole MiB
    // chunks.
    const Case cases[] = {
        {"equal length at the head", 100, 0, 10, 10},
        {"grows in the middle", 5000, 100, 10, 300},
        {"shrinks in the middle", 5000, 100, 300, 10},
        {"grows with an empty tail", 100, 90, 10, 40},
        {"shrinks with an empty tail", 100, 60, 40, 5},
        {"appends at the end", 100, 100, 0, 12},
        {"removes a span", 100, 20, 30, 0},
        {"grows a tail of 3 MiB and 5 bytes", 3 * kMiB + 5 + 64, 0, 64, 100},
        {"shrinks a tail of 3 MiB and 5 bytes", 3 * kMiB + 5 + 164, 0, 164, 64},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        MemoryStream host;
        host.data = counting(row.size);
        // A cap of 65539 bytes splits a 1 MiB chunk into 15 full transfers and a shorter one of
        // 65491.
        host.maxTransfer = 65536 + 3;  // the library must cope with short transfers
        const Bytes replacement(row.newLength, 0xAB);
        ASSERT_TRUE(over(host).replace_span(row.offset, row.oldLength, replacement).ok());
        // The host's data has been edited in place by now, so the original is generated again to
        // build the expected result.
        const Bytes original = counting(row.size);
        Bytes expected(original.begin(), original.begin() + row.offset);
        expected.insert(expected.end(), replacement.begin(), replacement.end());
        expected.insert(expected.end(), original.begin() + row.offset + row.oldLength, original.end());
        EXPECT_EQ(host.data.size(), expected.size());
        EXPECT_TRUE(host.data == expected);
    }
}

TEST(ReplaceSpan, MovesTheTailInChunksThatAreNeverOverwrittenBeforeTheyAreRead) {
    const uint64_t tail = 3 * kMiB + 5;
    for (bool grow : {true, false}) {
        SCOPED_TRACE(grow ? "grow" : "shrink");
        RecordingStream host;
        // The lengths differ by 10 bytes, far less than a chunk, so a chunk's target overlaps the
        // source of its neighbour. That overlap is what makes the order of moves matter.
        const uint64_t oldLength = grow ? 10 : 20;
        const uint64_t newLength = grow ? 20 : 10;
        host.data = counting(oldLength + tail);
        const CallerStream stream(&RecordingStream::record, &host, true);
        ASSERT_TRUE(stream.replace_span(0, oldLength, Bytes(newLength, 1)).ok());
        // Four moves (seek to the chunk, seek to its target), then the write and the read-back.
        ASSERT_EQ(host.seekTargets.size(), 8u + 2u);
        std::vector<Move> expected;
        if (grow) {
            // Growing works from the back. If the chunk at 10 went to 20 first, it would overwrite
            // the first 10 bytes of the following chunk before they were read. The odd 5 bytes sit
            // at the front of the tail and move last.
            expected = {{oldLength + 5 + 2 * kMiB, newLength + 5 + 2 * kMiB, kMiB},
                        {oldLength + 5 + kMiB, newLength + 5 + kMiB, kMiB},
                        {oldLength + 5, newLength + 5, kMiB},
                        {oldLength, newLength, 5}};
        } else {
            // Shrinking works from the front, since each target starts 10 bytes before its source
            // and covers only bytes already read. Here the odd 5 bytes are the end of the tail.
            expected = {{oldLength, newLength, kMiB},
                        {oldLength + kMiB, newLength + kMiB, kMiB},
                        {oldLength + 2 * kMiB, newLength + 2 * kMiB, kMiB},
                        {oldLength + 3 * kMiB, newLength + 3 * kMiB, 5}};
        }
        // The last two seeks belong to the replacement's write and its read-back, so they are left
        // out of the pairs.
        const std::vector<int64_t> seeks(host.seekTargets.begin(), host.seekTargets.begin() + 8);
        EXPECT_EQ(moves(seeks, host.readSizes), expected);
        EXPECT_EQ(host.data.size(), newLength + tail);
        // The length is extended before a growing move and cut after a shrinking one.
        const auto firstSetLength = std::find(host.operations.begin(), host.operations.end(), 4u) - host.operations.begin();
        // Operation 1 is a write and 4 sets the length. If one never occurred, find would return
        // the end and its index would rank after all the others.
        const auto firstWrite = std::find(host.operations.begin(), host.operations.end(), 1u) - host.operations.begin();
        EXPECT_EQ(firstSetLength < firstWrite, grow);
    }
}

TEST(ReplaceSpan, RefusesBeyondItsBounds) {
    struct Case {
        const char* name;
        size_t size, offset, oldLength, newLength;
        const char* error;
    };
    // The second row ends at 90 + 11 = 101, one past the 100 bytes. The third fits the stream but
    // exceeds the 16 MiB limit on the replacement itself.
    const Case cases[] = {
        {"offset beyond the end", 100, 101, 0, 1, "Replacement span exceeds staging bounds"},
        {"old span past the end", 100, 90, 11, 1, "Replacement span exceeds staging bounds"},
        {"replacement of 16 MiB and one byte", 100, 0, 0, 16 * kMiB + 1, "Replacement span exceeds staging bounds"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        MemoryStream host;
        host.data = counting(row.size);
        auto done = over(host).replace_span(row.offset, row.oldLength, Bytes(row.newLength, 0));
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error(), row.error);
        // Refusal has to come before the first change, so the data must still equal the generated
        // pattern.
        EXPECT_EQ(host.data, counting(row.size));
    }
    MemoryStream host;
    host.data = counting(10);
    // Exactly 16 MiB is still accepted, which together with the row one byte larger pins the
    // limit.
    EXPECT_TRUE(over(host).replace_span(0, 0, Bytes(16 * kMiB, 2)).ok());
    EXPECT_EQ(host.data.size(), 16 * kMiB + 10);
}

// A 4 GiB stream that keeps only the bytes written to it.
struct SparseStream {
    uint64_t size = 0;
    uint64_t position = 0;
    // Offsets missing from this map read as zero, so a 4 GiB stream costs memory only for the
    // bytes a test writes.
    std::map<uint64_t, uint8_t> written;
    static int64_t call(void* context, uint32_t op, int64_t offset, uint8_t* buffer, uint64_t length) {
        auto* self = static_cast<SparseStream*>(context);
        switch (op) {
            case 0: {
                // Clamping the position to the size keeps the unsigned subtraction from wrapping.
                // With size 5 and position 8 it gives 5 - 5 = 0 bytes left.
                const uint64_t n = std::min(length, self->size - std::min(self->size, self->position));
                for (uint64_t i = 0; i < n; ++i) {
                    auto found = self->written.find(self->position + i);
                    buffer[i] = found == self->written.end() ? 0 : found->second;
                }
                self->position += n;
                return static_cast<int64_t>(n);
            }
            case 1:
                for (uint64_t i = 0; i < length; ++i) self->written[self->position + i] = buffer[i];
                self->position += length;
                self->size = std::max(self->size, self->position);
                return static_cast<int64_t>(length);
            // The offset is taken as absolute and the length is ignored, so this host suits only
            // seeks from the start.
            case 2: self->position = static_cast<uint64_t>(offset); return offset;
            case 3: return static_cast<int64_t>(self->size);
            case 4: self->size = static_cast<uint64_t>(offset); return 0;
            default: return 0;
        }
    }
};

TEST(ReplaceSpan, FourGibibytesIsTheLastAcceptedLength) {
    constexpr uint64_t k4GiB = 4294967296ULL;
    struct Case {
        const char* name;
        uint64_t size, offset, oldLength, newLength;
        const char* error;  // null: accepted
    };
    // The accepted rows end at the end of the stream, so no tail has to be moved. 4 GiB - 5 plus 5
    // new bytes reaches the limit exactly and 6 passes it. A stream already above the limit gets
    // the bounds error, even though its length would not change.
    const Case cases[] = {
        {"stream of 4 GiB, equal length", k4GiB, k4GiB - 10, 10, 10, nullptr},
        {"result of exactly 4 GiB", k4GiB - 5, k4GiB - 5, 0, 5, nullptr},
        {"result one byte above", k4GiB - 5, k4GiB - 5, 0, 6, "Edited stream exceeds 4 GiB"},
        {"stream one byte above", k4GiB + 1, 0, 1, 1, "Replacement span exceeds staging bounds"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        SparseStream host;
        host.size = row.size;
        const CallerStream stream(&SparseStream::call, &host, true);
        auto done = stream.replace_span(row.offset, row.oldLength, Bytes(row.newLength, 9));
        if (!row.error) {
            ASSERT_TRUE(done.ok()) << done.error();
            EXPECT_EQ(host.size, row.size - row.oldLength + row.newLength);
        } else {
            ASSERT_FALSE(done.ok());
            EXPECT_EQ(done.error(), row.error);
            EXPECT_TRUE(host.written.empty());
        }
    }
}

TEST(ReplaceSpan, DroppedWritesFailTheReadBack) {
    MemoryStream host;
    host.data = counting(100);
    host.dropWrites = true;
    // The new bytes are 0xEE while the old ones run 0, 7, 14 up to 63, so the read-back cannot
    // match by chance when the write is dropped.
    auto done = over(host).replace_span(0, 10, Bytes(10, 0xEE));
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), "Exact staged span readback failed");
}

TEST(ReplaceSpan, ReadOnlyStreamIsLeftAsItWas) {
    // Against an old length of 10 these shrink, keep and grow the span, so the refusal is checked
    // for all three.
    for (size_t newLength : {5, 10, 20}) {
        SCOPED_TRACE(newLength);
        MemoryStream host;
        host.data = counting(100);
        auto done = over(host, false).replace_span(10, 10, Bytes(newLength, 1));
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error(), "Read-only stream");
        EXPECT_EQ(host.data, counting(100));
        // Unchanged data is not enough: neither a write nor a length change may even be attempted.
        EXPECT_EQ(host.count(1) + host.count(4), 0u);
    }
}

TEST(ReplaceSpan, HostFailureHalfWayIsReportedAndNotRetried) {
    MemoryStream host;
    host.data = counting(3 * kMiB);
    host.failAtCall = 6;  // inside the second moved chunk
    auto done = over(host).replace_span(0, 0, Bytes(100, 1));
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), "Caller stream operation failed or was cancelled");
    // Call number 6, counted from zero, is the seventh. A total of 7 means that nothing followed
    // the failure, neither a retry nor an attempt to move data back.
    EXPECT_EQ(host.operations.size(), 7u);
}

}  // namespace
