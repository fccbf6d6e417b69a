/*
 * Reads the fixed DSF head with one bounded read, checks it field by field and then loads whatever
 * the metadata pointer reaches. Contradictions in chunk headers, sizes or the audio description
 * end the read with a failure, while content that is merely unfamiliar adds a warning. A layout
 * that has gathered a warning is marked read only at the end. The samples themselves are not read:
 * their extent is computed from the head and compared with the stream length.
 */
#include "dsf/dsf_layout.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "legacy/legacy_header.h"

namespace tagsmith::dsf {

namespace {

// Builds the number from the highest byte down; a width above 8 would shift the top bytes out. The
// bytes 5C 00 00 00 give 92.
uint64_t little(const uint8_t* p, int width) {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

bool idIs(const Bytes& head, size_t at, const char* id) { return std::memcmp(&head[at], id, 4) == 0; }

// Expected channel count per channel type; type 0 has none.
constexpr std::array<uint64_t, 8> kChannelsOfType = {0, 1, 2, 3, 4, 4, 5, 6};

constexpr uint64_t kMaxMetadata = 16777226;  // 16 MiB of tag body and its header
constexpr uint64_t kSampleCountLimit = 18446744073709518849ULL;  // 2^64 - 32767: the block count would overflow

}  // namespace

// Allocates count bytes before reading, so callers must bound count first; in read_chunks it is 92
// or at most kMaxMetadata.
Outcome<Bytes> read_at(const media::CallerStream& stream, uint64_t position, uint64_t count) {
    if (!stream.seek_to(position)) return fail(media::kStreamFailed);
    Bytes bytes(static_cast<size_t>(count));
    if (auto read = stream.read_exact(bytes.data(), count); !read) return read.failure();
    return bytes;
}

Outcome<DsfLayout> read_chunks(const media::CallerStream& stream) {
    auto length = stream.length();
    if (!length) return fail(media::kStreamFailed);
    if (*length < kHeadLength || *length > media::kMaxStreamLength) return fail("DSF size exceeds bounds");
    auto read = read_at(stream, 0, kHeadLength);
    if (!read) return read.failure();
    const Bytes& head = *read;
    if (!idIs(head, 0, "DSD ") || little(&head[4], 8) != 28 || !idIs(head, 28, "fmt ") || little(&head[32], 8) != 52 ||
        !idIs(head, 80, "data"))
        return fail("Invalid DSF chunk headers");

    const uint64_t declaredSize = little(&head[12], 8);
    const uint64_t pointer = little(&head[20], 8);
    const uint64_t version = little(&head[40], 4);
    const uint64_t formatId = little(&head[44], 4);
    const uint64_t channelType = little(&head[48], 4);
    const uint64_t channels = little(&head[52], 4);
    const uint64_t frequency = little(&head[56], 4);
    const uint64_t bits = little(&head[60], 4);
    const uint64_t samples = little(&head[64], 8);
    const uint64_t blockSize = little(&head[72], 4);
    const uint64_t reserved = little(&head[76], 4);
    const uint64_t dataSize = little(&head[84], 8);

    if (formatId != 0 || channels < 1 || channels > 6 || (bits != 1 && bits != 8) || blockSize != 4096 ||
        frequency < 1 || frequency > 50000000 || samples == 0)
        return fail("Unsupported DSF audio description");
    // The data chunk starts at byte 80 and its size includes its own 12-byte header. Subtracting
    // 80 from the length, instead of adding it to dataSize, keeps a huge declared size from
    // wrapping.
    if (dataSize < 12 || dataSize > *length - 80) return fail("Invalid DSF Data extent");
    // Has to come before the rounding up below, where samples + 32767 could wrap.
    if (samples >= kSampleCountLimit) return fail("DSF sample count overflow");
    // Each 4096-byte block of a channel holds 32,768 one-bit samples.
    const uint64_t blocks = (samples + 32767) / 32768;
    // With 2 channels and 40000 samples, blocks is 72767 / 32768 = 2, so the payload must be 2 * 2
    // * 4096 = 16384 bytes and dataSize 16396.
    if (dataSize - 12 != channels * blocks * 4096) return fail("DSF sample count and padded Data size disagree");
    const uint64_t dataEnd = 80 + dataSize;
    if (pointer != 0 && (pointer < dataEnd || pointer > *length || *length - pointer < 10))
        return fail("Invalid DSF metadata pointer");

    DsfLayout layout;
    layout.file_length = *length;
    if (declaredSize != *length) layout.warnings.push_back("Declared DSF size disagrees with physical file; metadata is read only");
    if (version != 1 || reserved != 0) layout.warnings.push_back("Unknown DSF version/reserved data retained read only");
    // The size test comes first so that the table is not indexed beyond its end. Type 0 expects 0
    // channels and therefore mismatches, as channels is at least 1 here.
    if (channelType >= kChannelsOfType.size() || kChannelsOfType[channelType] != channels)
        layout.warnings.push_back("Unknown/mismatched DSF channel type retained read only");
    if ((pointer == 0 && dataEnd != *length) || (pointer != 0 && pointer != dataEnd))
        layout.warnings.push_back("Unmodeled DSF bytes outside Data/ID3 retained read only");

    if (pointer == 0) {
        layout.metadata_offset = dataEnd;
    } else {
        layout.metadata_offset = pointer;
        if (*length - pointer > kMaxMetadata) return fail("DSF metadata exceeds 16 MiB");
        auto metadata = read_at(stream, pointer, *length - pointer);
        if (!metadata) return metadata.failure();
        layout.metadata = std::move(*metadata);
        if (std::memcmp(layout.metadata.data(), "ID3", 3) != 0) return fail("DSF metadata pointer does not reference ID3");
        auto extent = legacy::parseLegacyHeader(layout.metadata);
        if (!extent) return extent.failure();
        // Must precede the scan for trailing bytes, whose first iterator would otherwise lie past
        // the end.
        if (*extent > layout.metadata.size()) return fail("Truncated DSF ID3");
        layout.tag_size = *extent;
        if (std::any_of(layout.metadata.begin() + static_cast<ptrdiff_t>(*extent), layout.metadata.end(),
                        [](uint8_t byte) { return byte != 0; }))
            layout.warnings.push_back("Additional/unmodeled DSF trailing metadata retained read only");
    }
    layout.read_only = !layout.warnings.empty();
    return layout;
}

}  // namespace tagsmith::dsf
