/*
 * Walks a CAF stream from its 8-byte file header to its last byte and builds a CafFile from what
 * it finds. read_chunks reads a 12-byte chunk header, passes the chunk to checkChunk and only then
 * appends it, so every check sees just the chunks before it. Walk carries the flags that decide at
 * the end whether a required chunk was missing. Broken structure ends in a failure, while content
 * that can be read but not rewritten sets read_only and leaves at least one warning.
 */
#include "caf/chunk_reader.h"

#include <cmath>
#include <cstring>
#include <set>

#include "lib/big_endian.h"
#include "unicode/code_points.h"

namespace tagsmith::caf {

namespace {

// The file header (8), the description chunk (12 + 32) and an audio chunk with the smallest
// accepted body (12 + 4) add up to 68 bytes.
constexpr uint64_t kMinLength = 68;
constexpr size_t kMaxChunks = 65536;
constexpr uint64_t kMaxInformation = 16777216;
constexpr uint32_t kMaxEntries = 65536;
constexpr double kMaxRate = 768000;
constexpr uint32_t kMaxChannels = 64;

bool isType(const std::array<uint8_t, 4>& type, const char* name) { return std::memcmp(type.data(), name, 4) == 0; }

// Takes the rate from the big-endian double at offset 0 and the channel count from the integer at
// offset 24, so body must hold at least 28 bytes; checkChunk passes all 32.
Status checkDescription(ByteSpan body) {
    double rate;
    const uint64_t bits = lib::readBigEndian64(body.data());
    std::memcpy(&rate, &bits, sizeof rate);
    const uint32_t channels = lib::readBigEndian32(body.data() + 24);
    if (!std::isfinite(rate) || !(rate > 0) || rate > kMaxRate || channels < 1 || channels > kMaxChannels) {
        return fail("CAF rate/channels exceed supported bounds");
    }
    return Done{};
}

// The reader state between chunks.
struct Walk {
    CafFile file;
    bool descriptionSeen = false;
    bool variablePackets = false;
    bool dataSeen = false;
    bool packetTableSeen = false;
    uint64_t informationTotal = 0;
};

// Every Information chunk is parsed with the same strictness, but only the first one fills
// file.info. A later one costs the file its editability, not its readability.
Status readInformation(const media::CallerStream& stream, const CafChunk& chunk, Walk& walk) {
    // The sum runs over all Information chunks and is tested before the read, which also bounds
    // what read_at allocates here. Two chunks of 9 MiB each fail at the second one.
    walk.informationTotal += chunk.size;
    if (walk.informationTotal > kMaxInformation) return fail("CAF Information exceeds 16 MiB");
    auto body = read_at(stream, chunk.offset + 12, chunk.size);
    if (!body) return body.failure();
    if (body->size() < 4) return fail("Truncated CAF Information count");
    const uint32_t count = lib::readBigEndian32(body->data());
    if (count > kMaxEntries) return fail("CAF Information exceeds bounds");
    CafInformation info;
    size_t cursor = 4;
    for (uint32_t i = 0; i < count; ++i) {
        // A count larger than the number of entries present fails here or at the value, because no
        // terminator is found once the body is used up.
        auto key = read_info_string(*body, cursor);
        if (!key) return key.failure();
        if (key->empty()) return fail("Empty CAF Information key");
        auto value = read_info_string(*body, cursor);
        if (!value) return value.failure();
        info.entries.push_back({std::move(*key), std::move(*value)});
    }
    // Bytes after the last counted entry are no error; they are kept apart from the entries.
    info.trailing.assign(body->begin() + static_cast<ptrdiff_t>(cursor), body->end());
    if (!walk.file.info_index) {
        walk.file.info = std::move(info);
        // read_chunks appends the chunk after this call returns, so the present size is the index
        // the chunk is about to get.
        walk.file.info_index = walk.file.chunks.size();
    } else {
        walk.file.warnings.emplace_back("Multiple CAF Information chunks retained read only");
        walk.file.read_only = true;
    }
    return Done{};
}

Status checkChunk(const media::CallerStream& stream, const CafChunk& chunk, Walk& walk) {
    const auto& type = chunk.chunk_type;
    if (walk.file.chunks.empty()) {
        if (!isType(type, "desc") || chunk.size != 32) return fail("CAF description must be first and 32 bytes");
        auto body = read_at(stream, chunk.offset + 12, 32);
        if (!body) return body.failure();
        if (auto checked = checkDescription(*body); !checked) return checked;
        walk.descriptionSeen = true;
        // Zero bytes per packet or zero frames per packet means that packets vary, and read_chunks
        // then insists on a packet table once all chunks are known.
        walk.variablePackets =
            lib::readBigEndian32(body->data() + 16) == 0 || lib::readBigEndian32(body->data() + 20) == 0;
        return Done{};
    }
    if (isType(type, "desc")) return fail("Ambiguous CAF description");
    if (isType(type, "data")) {
        // The audio body starts with a 4-byte edit count, so a smaller chunk cannot be valid.
        if (chunk.size < 4 || walk.dataSeen) return fail("CAF requires exactly one Audio Data chunk");
        walk.dataSeen = true;
    } else if (isType(type, "pakt")) {
        if (chunk.size < 24 || walk.packetTableSeen) return fail("Invalid/duplicate CAF Packet Table");
        auto body = read_at(stream, chunk.offset + 12, 24);
        if (!body) return body.failure();
        // These offsets are the top bytes of two 64-bit and two 32-bit big-endian signed counts; a
        // set high bit means a negative count.
        for (size_t at : {0, 8, 16, 20}) {
            if ((*body)[at] & 0x80) return fail("Invalid CAF Packet Table counts");
        }
        walk.packetTableSeen = true;
    } else if (isType(type, "midi")) {
        walk.file.midi_present = true;
    } else if (isType(type, "info")) {
        return readInformation(stream, chunk, walk);
    }
    return Done{};
}

// Entries that are not valid UTF-8, or repeat the key of an earlier valid
// entry, cannot be rewritten faithfully.
void checkEntries(CafFile& file) {
    std::set<std::string> keys;
    for (const auto& entry : file.info.entries) {
        if (!unicode::isValidUtf8(entry.key) || !unicode::isValidUtf8(entry.value)) {
            file.read_only = true;
            // The key of an invalid entry is not recorded, so it cannot turn a later valid entry
            // into a duplicate.
            continue;
        }
        if (!keys.insert(entry.key).second) file.read_only = true;
    }
    if (file.read_only && file.warnings.empty()) {
        file.warnings.emplace_back("Duplicate/invalid UTF-8 CAF entries retained read only");
    }
}

}  // namespace

// The buffer is allocated at full length before anything is read, so a caller must bound length
// first.
Outcome<Bytes> read_at(const media::CallerStream& stream, uint64_t offset, uint64_t length) {
    if (auto at = stream.seek_to(offset); !at) return at.failure();
    Bytes bytes(static_cast<size_t>(length));
    if (auto got = stream.read_exact(bytes.data(), length); !got) return got.failure();
    return bytes;
}

// A cursor equal to the body size is accepted but finds no terminator, so it fails too. For the
// bytes "ab", 0 and cursor 0 the text is "ab" and the cursor becomes 3; on failure the cursor
// stays where it was.
Outcome<std::string> read_info_string(ByteSpan body, size_t& cursor) {
    if (cursor > body.size()) return fail("Truncated CAF string");
    const auto* start = body.data() + cursor;
    const auto* end = static_cast<const uint8_t*>(std::memchr(start, 0, body.size() - cursor));
    if (end == nullptr) return fail("Missing CAF string terminator");
    std::string text(reinterpret_cast<const char*>(start), static_cast<size_t>(end - start));
    cursor += text.size() + 1;
    return text;
}

Outcome<std::string> utf8_text(const std::string& bytes) {
    if (!unicode::isValidUtf8(bytes)) return fail(kInvalidUtf8);
    return bytes;
}

Outcome<CafFile> read_chunks(const media::CallerStream& stream) {
    auto length = stream.length();
    if (!length) return length.failure();
    const uint64_t size = *length;
    if (size < kMinLength || size > media::kMaxStreamLength) return fail("CAF file length exceeds bounds");
    auto header = read_at(stream, 0, 8);
    if (!header) return header.failure();
    if (std::memcmp(header->data(), "caff\x00\x01", 6) != 0) return fail("Unsupported CAF header/version");
    Walk walk;
    if ((*header)[6] != 0 || (*header)[7] != 0) {
        walk.file.warnings.emplace_back("Unknown CAF file flags; metadata read only");
        walk.file.read_only = true;
    }

    uint64_t position = 8;
    while (position < size) {
        // The loop condition keeps position below size, so the subtraction cannot wrap. One to
        // eleven leftover bytes cannot hold a chunk header and fail the file.
        if (walk.file.chunks.size() == kMaxChunks || size - position < 12) {
            return fail("CAF chunk count/extent exceeds bounds");
        }
        auto chunkHeader = read_at(stream, position, 12);
        if (!chunkHeader) return chunkHeader.failure();
        CafChunk chunk;
        chunk.offset = position;
        std::memcpy(chunk.chunk_type.data(), chunkHeader->data(), 4);
        const auto stated = static_cast<int64_t>(lib::readBigEndian64(chunkHeader->data() + 4));
        const uint64_t remaining = size - position - 12;
        // A stated size of -1 is accepted for audio data alone and means that the chunk runs to
        // the end of the stream, so it is also the last chunk.
        if (isType(chunk.chunk_type, "data") && stated == -1) {
            chunk.size = remaining;
        } else if (stated < 0) {
            return fail("Unsupported negative CAF chunk extent");
        } else if (static_cast<uint64_t>(stated) > remaining) {
            return fail("Truncated CAF chunk");
        } else {
            chunk.size = static_cast<uint64_t>(stated);
        }
        // The check must come before the append: checkChunk recognises the first chunk by the
        // empty list, and readInformation takes its index from the list size.
        if (auto checked = checkChunk(stream, chunk, walk); !checked) return checked.failure();
        walk.file.chunks.push_back(chunk);
        // The size was held to what remains, so position never passes the end of the stream and
        // the loop stops exactly on it.
        position = chunk.offset + 12 + chunk.size;
    }

    if (!walk.descriptionSeen) return fail("Missing CAF Audio Description");
    if (!walk.dataSeen) return fail("Missing CAF Audio Data");
    if (walk.variablePackets && !walk.packetTableSeen) return fail("Variable CAF packets require a Packet Table");
    // This has to run before the general warnings below are added, because checkEntries explains a
    // read-only file only while the warning list is empty.
    checkEntries(walk.file);
    if (walk.file.midi_present) {
        walk.file.warnings.emplace_back("MIDI takes precedence over CAF key/tempo text; those fields are read only");
    }
    walk.file.warnings.emplace_back("CAF has no standard embedded-picture field; other chunks are preserved");
    return std::move(walk.file);
}

}  // namespace tagsmith::caf
