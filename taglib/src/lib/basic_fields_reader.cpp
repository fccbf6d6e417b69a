/*
 * Walks a tag frame by frame, from behind the 10-byte header to the length the header check
 * reports. Each frame is copied, and those that basicFieldName maps to a field are decoded and
 * stored through keepField. A failure at any point ends the whole read, so the caller gets either
 * a complete tag or an error text.
 */
#include "lib/basic_fields_reader.h"

#include <string_view>

#include "lib/comment_frame.h"
#include "lib/id3_header.h"
#include "lib/id3_text.h"
#include "lib/syncsafe.h"

namespace tagsmith::lib {

namespace {

// The last frame of a field in tag order gives its text; the field keeps the
// place where it first appeared.
void keepField(ParsedId3Tag& tag, const char* field, std::string text) {
    auto [entry, added] = tag.fields.try_emplace(field);
    // Runs for new and repeated keys alike: try_emplace leaves an existing entry alone, so a
    // second frame replaces the text here, while added is false and fieldOrder gets no second key.
    entry->second = std::move(text);
    if (added) tag.fieldOrder.emplace_back(field);
}

bool identifierByte(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

const char* basicFieldName(std::string_view id) {
    if (id == "TIT2") return "title";
    if (id == "TPE1") return "artist";
    if (id == "TALB") return "album";
    if (id == "TDRC" || id == "TYER") return "year";
    if (id == "TRCK") return "track";
    if (id == "TCON") return "genre";
    if (id == "COMM") return "comment";
    return nullptr;
}

Outcome<ParsedId3Tag> readBasicFields(ByteSpan buffer) {
    auto length = parseId3Header(buffer);
    if (!length) return length.failure();
    ParsedId3Tag tag;
    // Without a tag the defaults stand: no frames, no fields, tagSize 0.
    if (*length == 0) return tag;
    // The loop indexes the buffer up to end, so this must be settled first.
    if (buffer.size() < *length) return fail("Truncated ID3 tag");
    tag.tagSize = *length;
    tag.version = buffer[3];
    const size_t end = static_cast<size_t>(*length);
    size_t offset = 10;
    while (offset < end) {
        // A zero where an identifier would start begins the padding, which must be zero up to the
        // end of the tag.
        if (buffer[offset] == 0) {
            for (size_t i = offset; i < end; ++i) {
                if (buffer[i] != 0) return fail("Nonzero ID3 padding");
            }
            break;
        }
        if (end - offset < 10) return fail("Truncated ID3 frame header");
        ByteSpan header = buffer.subspan(offset, 10);
        for (size_t i = 0; i < 4; ++i) {
            if (!identifierByte(header[i])) return fail("Invalid ID3 frame identifier");
        }
        uint32_t size;
        if (tag.version == 4) {
            auto syncsafe = parseSyncsafeSize(header.subspan(4, 4));
            if (!syncsafe) return syncsafe.failure();
            size = *syncsafe;
        } else {
            // Version 3 uses all eight bits: 00 00 02 01 is 513 here, but 257 when read as
            // syncsafe.
            size = static_cast<uint32_t>(header[4]) << 24 | static_cast<uint32_t>(header[5]) << 16 |
                   static_cast<uint32_t>(header[6]) << 8 | header[7];
        }
        // At least 10 bytes remain here, so the subtraction cannot wrap. Refusing size 0 also
        // guarantees the body[0] read as encoding below.
        if (size == 0 || size > end - offset - 10) return fail("Invalid or truncated ID3 frame");
        Id3FrameRecord frame;
        frame.id.assign(reinterpret_cast<const char*>(header.data()), 4);
        frame.statusFlags = header[8];
        frame.formatFlags = header[9];
        ByteSpan body = buffer.subspan(offset + 10, size);
        frame.body.assign(body.begin(), body.end());
        ByteSpan raw = buffer.subspan(offset, size + 10);
        frame.raw.assign(raw.begin(), raw.end());
        if (const char* field = basicFieldName(frame.id)) {
            if (frame.statusFlags != 0 || frame.formatFlags != 0)
                return fail("Flagged editable ID3 frames are unsupported; original file was preserved");
            if (frame.id == "COMM") {
                auto comment = parseCommentFrame(body);
                if (!comment) return comment.failure();
                auto descriptor = decodeTrimmedText(comment->descriptor, comment->encoding);
                if (!descriptor) return descriptor.failure();
                // A comment with a descriptor sets no field, but its frame is still kept.
                if (descriptor->empty()) {
                    auto text = decodeTrimmedText(comment->text, comment->encoding);
                    if (!text) return text.failure();
                    keepField(tag, field, std::move(*text));
                }
            } else {
                auto text = decodeTrimmedText(body.subspan(1), body[0]);
                if (!text) return text.failure();
                keepField(tag, field, std::move(*text));
            }
        }
        if (tag.frames.size() == kMaxFrames) return fail("Too many ID3 frames");
        tag.frames.push_back(std::move(frame));
        offset += 10 + size;
    }
    return tag;
}

}  // namespace tagsmith::lib
