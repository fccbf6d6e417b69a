/*
 * Locates the ID3v2 tag of a stream and later puts a new one in its place. MPEG and AAC streams
 * hold it at offset 0; for the other containers the code walks the chunks inside the outer form
 * and also gathers their plain text tags. The reading half records offsets and lengths in an
 * Id3Placement, and the writing half relies on them without looking again. The stream must
 * therefore not change between the two calls, and a second write needs a fresh placement.
 */
#include "media/id3v2_placement.h"

#include <algorithm>
#include <cstring>

#include "lib/basic_fields_reader.h"
#include "legacy/legacy_header.h"
#include "legacy/legacy_review.h"
#include "lib/id3_header.h"

namespace tagsmith::media {

namespace {

bool isRiff(Container container) { return container == Container::Wav; }

// The bytes 10 27 00 00 give 10000 in little-endian order. Widening to uint32_t before the shift
// keeps a high top byte out of the sign bit of int.
uint32_t readSize(const uint8_t* bytes, bool littleEndian) {
    if (littleEndian) return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

void putSize(uint8_t* out, uint32_t size, bool littleEndian) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(size >> (littleEndian ? 8 * i : 24 - 8 * i));
}

Status readAt(const CallerStream& stream, uint64_t offset, uint8_t* out, uint64_t count) {
    if (auto at = stream.seek_to(offset); !at) return at.failure();
    return stream.read_exact(out, count);
}

// Separates three results: an empty tag with tagSize 0 when there is none, a parsed tag, or a
// failure for a tag that is present but unreadable. The available count bounds the tag to its
// chunk or file.
Outcome<lib::ParsedId3Tag> readTagAt(const CallerStream& stream, uint64_t offset, uint64_t available) {
    if (available < 10) return lib::ParsedId3Tag{};
    uint8_t header[10];
    if (auto got = readAt(stream, offset, header, 10); !got) return got.failure();
    auto length = lib::parseId3Header(ByteSpan(header, 10));
    if (length && *length == 0) return lib::ParsedId3Tag{};
    // Tags of older writers (ID3v2.2, unsynchronisation, extended headers,
    // footers, flagged frames) are read normalised by the legacy review; an
    // edit then writes them back as an ordinary tag of that version.
    auto container = length ? length : legacy::parseLegacyHeader(ByteSpan(header, 10));
    // When both header readers refuse, the first reader's reason is reported; the same holds below
    // when the legacy review fails as well.
    if (!container) return length.failure();
    // Checked before the buffer is allocated, so a header claiming more than is there costs no
    // memory.
    if (*container > available) return fail("Truncated ID3 tag");
    Bytes bytes(static_cast<size_t>(*container));
    if (auto got = readAt(stream, offset, bytes.data(), bytes.size()); !got) return got.failure();
    auto strict = length ? lib::readBasicFields(bytes) : Outcome<lib::ParsedId3Tag>(length.failure());
    if (strict) return strict;
    auto review = legacy::reviewTag(bytes);
    if (!review) return strict.failure();
    return std::move(review->tag);
}

Status readInfoList(const CallerStream& stream, uint64_t offset, uint64_t length, MediaTag& info) {
    if (length > 1048576) return Done{};  // a list this large holds no tag worth listing
    Bytes list(static_cast<size_t>(length));
    if (auto got = readAt(stream, offset, list.data(), list.size()); !got) return got;
    // Starts behind the four bytes of the list type "INFO". The loop condition guarantees eight
    // header bytes, so the subtraction in the size check below cannot wrap.
    for (size_t at = 4; at + 8 <= list.size();) {
        const std::string id(reinterpret_cast<const char*>(&list[at]), 4);
        const size_t size = readSize(&list[at + 4], true);
        // An item that claims more than the list holds ends the walk; the items read before it are
        // kept.
        if (size > list.size() - at - 8) break;
        std::string text(reinterpret_cast<const char*>(&list[at + 8]), size);
        text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
        auto kind = riff_info_kind(id);
        info.items.push_back({kind.value_or(ItemKind::Unknown), kind ? std::string() : id, true, std::move(text)});
        // Items start at even offsets: a 5-byte text takes 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return Done{};
}

// The text chunks of AIFF files: NAME, AUTH, ANNO and "(c) ".
std::optional<ItemKind> aiff_text_kind(std::string_view id) {
    if (id == "NAME") return ItemKind::TrackTitle;
    if (id == "AUTH") return ItemKind::TrackArtist;
    if (id == "ANNO") return ItemKind::Comment;
    if (id == "(c) ") return ItemKind::CopyrightMessage;
    return std::nullopt;
}

}  // namespace

Outcome<Id3Placement> read_id3_placement(const CallerStream& stream, Container container) {
    Id3Placement placement;
    placement.container = container;
    auto size = stream.length();
    if (!size) return size.failure();
    if (container == Container::Mpeg || container == Container::Aac) {
        auto tag = readTagAt(stream, 0, *size);
        if (!tag) return tag.failure();
        placement.tag = std::move(*tag);
        return placement;
    }
    const bool little = isRiff(container);
    uint8_t head[12];
    if (*size < 12) return fail("Truncated RIFF/AIFF header");
    if (auto got = readAt(stream, 0, head, 12); !got) return got.failure();
    placement.formSize = readSize(head + 4, little);
    // The stored size leaves out the first 8 bytes, so 1000 means an end at 1008. A file cut short
    // ends the walk at its real length instead.
    const uint64_t end = std::min<uint64_t>(*size, placement.formSize + 8);
    placement.formEnd = end;
    for (uint64_t at = 12; at + 8 <= end;) {
        uint8_t chunk[12] = {};
        // Near the end fewer than 12 bytes may remain. The zeroed buffer then keeps the list type
        // comparison from seeing leftovers of an earlier chunk.
        if (auto got = readAt(stream, at, chunk, std::min<uint64_t>(12, end - at)); !got) return got.failure();
        const uint64_t length = readSize(chunk + 4, little);
        const uint64_t stored = 8 + length + (length & 1);
        const bool id3 = std::memcmp(chunk, "id3 ", 4) == 0 || std::memcmp(chunk, "ID3 ", 4) == 0;
        // The first tag chunk wins; later ones are stepped over and stay in the file.
        if (id3 && !placement.chunkOffset) {
            auto tag = readTagAt(stream, at + 8, std::min(length, end - at - 8));
            if (!tag) return tag.failure();
            placement.tag = std::move(*tag);
            placement.chunkOffset = at;
            // Clipped to the form's end, so the later replacement cannot reach into bytes behind
            // it.
            placement.chunkStored = std::min(stored, end - at);
        } else if (little && std::memcmp(chunk, "LIST", 4) == 0 && std::memcmp(chunk + 8, "INFO", 4) == 0 &&
                   !placement.riffInfo) {
            MediaTag info;
            info.type = TagType::RiffInfo;
            if (auto read = readInfoList(stream, at + 8, std::min(length, end - at - 8), info); !read) return read.failure();
            // An empty list is not recorded, which lets a later INFO list with items take its
            // place.
            if (!info.items.empty()) placement.riffInfo = std::move(info);
        } else if (auto kind = little ? std::nullopt : aiff_text_kind(std::string_view(reinterpret_cast<char*>(chunk), 4));
                   kind && length <= 65536) {
            std::string text(static_cast<size_t>(length), '\0');
            if (auto got = readAt(stream, at + 8, reinterpret_cast<uint8_t*>(text.data()), std::min(length, end - at - 8)); !got) {
                return got.failure();
            }
            // Cuts at the first zero byte, which also removes the zero fill left when the chunk
            // was clipped.
            text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
            if (!placement.riffInfo) placement.riffInfo = MediaTag{TagType::AiffText, {}, {}};
            placement.riffInfo->add(*kind, std::move(text));
        }
        // The step is at least 8 even for an empty chunk, so the walk moves forward each round.
        at += stored;
    }
    return placement;
}

Status write_id3_tag(const CallerStream& stream, const Id3Placement& placement, ByteSpan tag) {
    if (placement.container == Container::Mpeg || placement.container == Container::Aac) {
        // A tagSize of 0 replaces nothing, which inserts the new tag in front of the audio.
        return stream.replace_span(0, placement.tag.tagSize, tag);
    }
    const bool little = isRiff(placement.container);
    Bytes chunk(8);
    std::memcpy(chunk.data(), little ? "id3 " : "ID3 ", 4);
    putSize(chunk.data() + 4, static_cast<uint32_t>(tag.size()), little);
    chunk.insert(chunk.end(), tag.begin(), tag.end());
    // The pad byte keeps the next chunk at an even offset and is not counted in the chunk's own
    // size field.
    if (tag.size() & 1) chunk.push_back(0);
    // Without an old chunk the new one goes to the end of the form.
    const uint64_t at = placement.chunkOffset.value_or(placement.formEnd);
    const uint64_t replaced = placement.chunkOffset ? placement.chunkStored : 0;
    // Bytes behind the form (some writers leave junk there) stay outside it.
    const uint64_t formSize = placement.formEnd - 8 - replaced + chunk.size();
    // Tested before the first write, so a refusal leaves the file as it was. For example, a form
    // ending at 1008 that gains a 108-byte chunk gets the size 1108.
    if (formSize > 0xFFFFFFFFULL) return fail("Edited file exceeds the RIFF/AIFF size field");
    if (auto put = stream.replace_span(at, replaced, chunk); !put) return put;
    uint8_t field[4];
    putSize(field, static_cast<uint32_t>(formSize), little);
    // The form size sits at offset 4, ahead of the replaced span, so the move has not shifted it.
    if (auto seeked = stream.seek_to(4); !seeked) return seeked.failure();
    return stream.write_all(field, 4);
}

}  // namespace tagsmith::media
