/*
 * Maps a TAK stream from both ends: read_layout walks the metadata blocks forward from the
 * signature, then looks for a 128-byte ID3v1 tail and the APE tag before it, and checks that the
 * two results fit together. The tag span it finds is the one to hand to write_tag. read_metadata
 * reduces the layout to the facts that extend_report sets in the report.
 */
#include "tak/tak_metadata.h"

#include <cstring>

#include "media/native_modules.h"

namespace tagsmith::tak {

namespace {

constexpr uint64_t kMaxRead = 16777216;
constexpr const char* kMissing = "Missing TAK stream metadata/audio";

// Little-endian, so the last byte is taken first: 01 02 00 gives 0x000201, or 513. A width above 8
// would not fit.
uint64_t le(const uint8_t* bytes, size_t width) {
    uint64_t value = 0;
    for (size_t i = width; i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

bool crc_protected(uint8_t type) { return type == 1 || type == 2 || type == 3 || type == 4 || type == 6 || type == 7; }

}  // namespace

uint32_t crc24(ByteSpan bytes) {
    uint32_t crc = 0xB704CE;
    for (uint8_t byte : bytes) {
        crc ^= static_cast<uint32_t>(byte) << 16;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            // The constant leaves out the 25th bit, so shifted-out bits pile up above the low 24.
            // The test looks at one bit only, and the mask on return drops the rest.
            if (crc & 0x1000000) crc ^= 0x864CFB;
        }
    }
    return crc & 0xFFFFFF;
}

Outcome<Bytes> read_at(const media::CallerStream& stream, uint64_t offset, uint64_t n) {
    // The limit comes before the buffer is made, so a size taken from the file cannot ask for a
    // huge allocation.
    if (n > kMaxRead) return fail("TAK metadata exceeds 16 MiB");
    if (auto moved = stream.seek_to(offset); !moved) return moved.failure();
    Bytes bytes(n);
    if (auto read = stream.read_exact(bytes.data(), n); !read) return read.failure();
    return bytes;
}

Outcome<TakLayout> read_layout(const media::CallerStream& stream) {
    auto length = stream.length();
    if (!length) return length.failure();
    if (*length < 12 || *length > media::kMaxStreamLength) return fail("Invalid TAK stream");
    auto signature = read_at(stream, 0, 4);
    if (!signature) return signature.failure();
    if (std::memcmp(signature->data(), "tBaK", 4) != 0) return fail("Invalid TAK stream");

    uint64_t at = 4, total = 0, blocks = 0, metadataEnd = 0, lastFrame = 0;
    bool streamInfo = false, haveLastFrame = false;
    for (;; ++blocks) {
        if (blocks > 65535) return fail(kMissing);
        if (*length - at < 4) return fail("Truncated TAK metadata block");
        auto header = read_at(stream, at, 4);
        if (!header) return header.failure();
        // The top bit is not part of the type and is ignored.
        const uint8_t type = (*header)[0] & 0x7F;
        const uint64_t size = le(header->data() + 1, 3);
        at += 4;
        if (type == 0) {
            if (size != 0) return fail("Nonempty TAK end block");
            metadataEnd = at;
            break;
        }
        // Headers count as well as bodies, which bounds the whole chain and not just one block.
        total += size + 4;
        if (size > *length - at || total > kMaxRead) return fail("TAK metadata bounds exceeded");
        auto body = read_at(stream, at, size);
        if (!body) return body.failure();
        if (crc_protected(type)) {
            if (size < 3 || crc24(ByteSpan(body->data(), size - 3)) != le(body->data() + size - 3, 3))
                return fail("TAK metadata CRC mismatch");
        }
        if (type == 1) {
            // At least 10 bytes of data and 3 of CRC, and only one such block.
            if (size < 13 || streamInfo) return fail("Ambiguous TAK stream information");
            streamInfo = true;
        } else if (type == 7) {
            // The 11 bytes are a 5-byte position, a 3-byte frame size and the 3-byte CRC.
            if (haveLastFrame || size != 11) return fail("Invalid TAK last-frame location");
            const uint64_t frameSize = le(body->data() + 5, 3);
            if (frameSize == 0) return fail("Empty TAK last frame");
            // Counted from the start of the audio; metadataEnd is added once the chain has been
            // read.
            lastFrame = le(body->data(), 5) + frameSize;
            haveLastFrame = true;
        }
        at += size;
    }
    if (!streamInfo || metadataEnd >= *length) return fail(kMissing);

    TakLayout layout;
    // Without a last-frame block this stays the end of the metadata and audio_end_known stays
    // false, so it must not be taken for the end of the audio.
    layout.audio_end = metadataEnd;
    if (haveLastFrame) {
        if (lastFrame > *length - metadataEnd) return fail("TAK last frame exceeds stream");
        layout.audio_end = metadataEnd + lastFrame;
        layout.audio_end_known = true;
    }
    uint64_t usableEnd = *length;
    if (*length >= 128) {
        auto tail = read_at(stream, *length - 128, 3);
        if (!tail) return tail.failure();
        // TAG at that place belongs to the audio when it lies before the known end of the last
        // frame.
        const bool insideAudio = haveLastFrame && *length - 128 < layout.audio_end;
        if (std::memcmp(tail->data(), "TAG", 3) == 0 && !insideAudio) {
            usableEnd = *length - 128;
            layout.id3v1_present = true;
        }
    }
    auto trailing = ape::read_trailing_tag(stream, usableEnd);
    if (!trailing) return trailing.failure();
    // With a known audio end the tag must start exactly there, so stray bytes between them are
    // refused. Without one it only has to follow the metadata.
    if (trailing->start < metadataEnd || (haveLastFrame && trailing->start != layout.audio_end))
        return fail("TAK audio/tag boundary mismatch");
    layout.tag = std::move(trailing->tag);
    layout.ape_offset = trailing->start;
    layout.ape_size = usableEnd - trailing->start;
    return layout;
}

Status write_tag(const media::CallerStream& stream, const ape::ApeTagRecord& tag, uint64_t offset, uint64_t length) {
    auto bytes = ape::render_tag(tag);
    if (!bytes) return bytes.failure();
    // An empty tag renders to no bytes, so the span is then simply removed.
    return stream.replace_span(offset, length, *bytes);
}

Outcome<TakFacts> read_metadata(const media::CallerStream& stream) {
    auto layout = read_layout(stream);
    if (!layout) return layout.failure();
    TakFacts facts;
    facts.apeOffset = layout->ape_offset;
    facts.apeSize = layout->ape_size;
    if (layout->audio_end_known) facts.nativeAudioEnd = layout->audio_end;
    facts.secondaryId3v1Present = layout->id3v1_present;
    return facts;
}

structured::Value extend_report(const TakFacts& facts, structured::Value document) {
    if (document.is_null()) document = structured::Value::object();
    auto set = [&](const char* key, structured::Value value) {
        // An existing member keeps its place in the document; a new one goes to the end.
        if (document.contains(key)) document[key] = std::move(value);
        else structured::appendMember(document, key, std::move(value));
    };
    set("format", "Tak");
    set("apeOffset", facts.apeOffset);
    set("apeSize", facts.apeSize);
    set("nativeAudioEnd", facts.nativeAudioEnd ? structured::Value(*facts.nativeAudioEnd) : structured::Value(nullptr));
    set("secondaryId3v1Present", facts.secondaryId3v1Present);
    return document;
}

}  // namespace tagsmith::tak
