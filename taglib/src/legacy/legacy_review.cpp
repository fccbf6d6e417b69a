/*
 * Checks a leading legacy tag and rebuilds it as a plain one in a single pass. reviewTag bounds
 * the container, compares a footer, undoes whole-tag unsynchronisation and learns from the
 * extended header where the frames begin. The loop then cuts out, checks, decodes, converts and
 * re-encodes one frame after another. Padding size and CRC come last, because they need the place
 * where the frames end. The first failure ends the review, so a caller gets a full result or none.
 */
#include "legacy/legacy_review.h"

#include <algorithm>

#include "compat/converted_frame.h"
#include "legacy/extended_header.h"
#include "legacy/legacy_header.h"
#include "legacy/v22_frame_ids.h"
#include "lib/basic_fields_reader.h"
#include "lib/comment_frame.h"
#include "lib/crc32.h"
#include "lib/id3_text.h"
#include "lib/syncsafe.h"
#include "lib/unsynchronization.h"

namespace tagsmith::legacy {

namespace {

bool identifierByte(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// An identifier without a v2.3 name gets a leading Z to reach four characters: "TT2" becomes
// "TIT2", but "CRM" becomes "ZCRM".
std::string targetIdentifier(std::string_view source) {
    if (auto mapped = v22FrameId(source)) return *mapped;
    return "Z" + std::string(source);
}

std::string frameNote(size_t i, const std::string& text) { return "Frame " + std::to_string(i) + text; }

// A v2.2 picture names its image format in three letters; v2.3 wants a MIME type.
Status convertPicture(Bytes& body, uint8_t& status) {
    if (body.size() < 5) return fail("Truncated v2.2 picture header");
    const std::string format(body.begin() + 1, body.begin() + 4);
    std::string mime;
    if (format == "JPG") mime = "image/jpeg";
    else if (format == "PNG") mime = "image/png";
    else if (format == "-->") mime = "-->";
    else {
        // An unknown format is no failure: the body keeps its v2.2 layout and the frame gets
        // status 0x80, the v2.3 flag for discarding it when the tag is altered.
        status = 0x80;
        return Done{};
    }
    // Only the format field changes: 00 "JPG" 03 and the rest become 00 "image/jpeg" 00 03 and the
    // rest.
    Bytes converted{body[0]};
    converted.insert(converted.end(), mime.begin(), mime.end());
    converted.push_back(0);
    converted.insert(converted.end(), body.begin() + 4, body.end());
    body = std::move(converted);
    return Done{};
}

// A v2.2 link names the linked frame in three characters; a v2.3 LINK body must begin with four.
Status convertLink(Bytes& body) {
    if (body.size() < 3) return fail("Truncated v2.2 link frame");
    const std::string linked = targetIdentifier(std::string_view(reinterpret_cast<const char*>(body.data()), 3));
    Bytes converted(linked.begin(), linked.end());
    converted.insert(converted.end(), body.begin() + 3, body.end());
    body = std::move(converted);
    return Done{};
}

// Takes the comment field from COMM frames without flags and with an empty descriptor. A frame
// that cannot be decoded is passed over, and a later match replaces an earlier one.
void readComment(LegacyReview& review) {
    for (const auto& frame : review.tag.frames) {
        if (frame.id != "COMM" || frame.flags() != 0) continue;
        auto comment = lib::parseCommentFrame(frame.body);
        if (!comment) continue;
        auto descriptor = lib::decodeId3Text(comment->descriptor, comment->encoding, comment->descriptor);
        if (!descriptor || !descriptor->empty()) continue;
        auto text = lib::decodeId3Text(comment->text, comment->encoding, comment->descriptor);
        if (text) review.tag.fields["comment"] = std::move(*text);
    }
}

}  // namespace

Outcome<LegacyReview> reviewTag(ByteSpan buffer) {
    auto container = parseLegacyHeader(buffer);
    if (!container) return container.failure();
    if (*container == 0) return fail("Legacy review requires a leading ID3 tag");
    if (buffer.size() < *container) return fail("Truncated ID3 container");

    LegacyReview review;
    const int version = buffer[3];
    const uint8_t flags = buffer[5];
    review.sourceVersion = version;
    review.sourceFlags = flags;
    const int target = version == 2 ? 3 : version;
    review.tag.version = target;
    review.tag.tagSize = *container;
    // The dereference needs no check, since parseLegacyHeader has already parsed these four bytes.
    const size_t bodySize = *lib::parseSyncsafeSize(buffer.subspan(6, 4));
    auto& notes = review.normalizationNotes;

    if (flags & 0x20) notes.emplace_back("Experimental tag indicator is cleared in the ordinary target");
    if (version == 2) notes.emplace_back("ID3v2.2 frame identifiers/layout are converted to the target version");
    const bool footer = version == 4 && (flags & 0x10);
    if (footer) {
        ByteSpan tail = buffer.subspan(10 + bodySize, 10);
        // The footer repeats header bytes 3 to 9 (version, flags and size) behind the reversed
        // mark 3DI.
        if (!(tail[0] == '3' && tail[1] == 'D' && tail[2] == 'I' && std::equal(tail.begin() + 3, tail.end(), buffer.begin() + 3)))
            return fail("ID3 footer does not match the header");
        notes.emplace_back("Matching v2.4 footer is removed from the ordinary target");
    }

    Bytes body(buffer.begin() + 10, buffer.begin() + 10 + static_cast<std::ptrdiff_t>(bodySize));
    // Frame sizes in v2.2 and v2.3 count decoded bytes, so the whole body is decoded first. In
    // v2.4 they count stored bytes, so decoding waits until a frame has been cut out.
    if (version != 4 && (flags & 0x80)) {
        auto decoded = lib::removeUnsynchronization(body);
        if (!decoded) return decoded.failure();
        body = std::move(*decoded);
        notes.emplace_back("Whole-tag unsynchronization is decoded before frame parsing");
    }
    auto extended = parseExtendedHeader(body, version, version != 2 && (flags & 0x40));
    if (!extended) return extended.failure();
    notes.insert(notes.end(), extended->notes.begin(), extended->notes.end());

    const size_t headerLength = version == 2 ? 6 : 10;
    const size_t idLength = version == 2 ? 3 : 4;
    const size_t framesStart = extended->length;
    size_t offset = framesStart;
    size_t paddingStart = body.size();
    while (offset < body.size()) {
        const size_t i = review.tag.frames.size();
        // No identifier begins with a zero byte, so one here starts the padding, which must be
        // zero to the end. With 100 body bytes and frames ending at 60, paddingStart is 60 and the
        // padding 40.
        if (body[offset] == 0) {
            if (std::any_of(body.begin() + static_cast<std::ptrdiff_t>(offset), body.end(), [](uint8_t b) { return b != 0; }))
                return fail("Nonzero ID3 padding");
            paddingStart = offset;
            break;
        }
        if (body.size() - offset < headerLength) return fail("Truncated frame header");
        ByteSpan header = ByteSpan(body).subspan(offset, headerLength);
        if (!std::all_of(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(idLength), identifierByte))
            return fail("Invalid frame identifier");
        size_t size;
        if (version == 2) {
            size = static_cast<size_t>(header[3]) << 16 | static_cast<size_t>(header[4]) << 8 | header[5];
        } else if (version == 3) {
            // v2.3 sizes use all eight bits of a byte: 00 00 01 00 is 256 here but 128 in the
            // syncsafe form of v2.4.
            size = static_cast<size_t>(header[4]) << 24 | static_cast<size_t>(header[5]) << 16 | static_cast<size_t>(header[6]) << 8 | header[7];
        } else {
            auto syncsafe = lib::parseSyncsafeSize(header.subspan(4, 4));
            if (!syncsafe) return syncsafe.failure();
            size = *syncsafe;
        }
        // The header length check above keeps this subtraction from wrapping, and comparing with
        // what is left avoids a sum that could overflow.
        if (size == 0 || size > body.size() - offset - headerLength) return fail("Invalid/truncated legacy frame");
        uint8_t s = version == 2 ? 0 : header[8];
        uint8_t f = version == 2 ? 0 : header[9];
        uint8_t groupingBit = 0;
        if (version == 3) {
            if ((s & 0x1F) || (f & 0x1F)) return fail("Reserved frame flags");
            groupingBit = 0x20;
        } else if (version == 4) {
            if ((s & 0x8F) || (f & 0xB0)) return fail("Reserved frame flags");
            groupingBit = 0x40;
        }
        const std::string sourceId(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(idLength));
        Bytes frameBody(body.begin() + static_cast<std::ptrdiff_t>(offset + headerLength),
                        body.begin() + static_cast<std::ptrdiff_t>(offset + headerLength + size));
        std::vector<std::string> frameNotes;

        if (version == 4 && ((flags & 0x80) || (f & 0x02))) {
            auto decoded = lib::removeUnsynchronization(frameBody);
            if (!decoded) return decoded.failure();
            frameBody = std::move(*decoded);
            frameNotes.push_back(frameNote(i, " unsynchronization is decoded"));
            f &= static_cast<uint8_t>(~0x02);
        }
        // Compressed or encrypted data is not decoded here, so such a frame keeps its remaining
        // flags, and any grouping byte or data length stays in its body.
        const bool opaque = version == 3 ? (f & 0xC0) != 0 : version == 4 && (f & 0x0C) != 0;
        if (opaque) {
            frameNotes.push_back(frameNote(i, " is compressed/encrypted; archive or discard is required"));
        } else {
            // Added fields stand before the data, the grouping byte ahead of the data length, so
            // they must be removed in this order.
            if (f & groupingBit) {
                if (frameBody.empty()) return fail("Missing grouping identity");
                frameNotes.push_back(frameNote(i, " grouping identity " + std::to_string(frameBody[0]) + " is removed"));
                frameBody.erase(frameBody.begin());
                f &= static_cast<uint8_t>(~groupingBit);
            }
            if (version == 4 && (f & 0x01)) {
                if (frameBody.size() < 4) return fail("Missing data length indicator");
                auto declared = lib::parseSyncsafeSize(ByteSpan(frameBody).first(4));
                if (!declared) return declared.failure();
                frameBody.erase(frameBody.begin(), frameBody.begin() + 4);
                // The length counts data with unsynchronisation undone: a decoded body of 14
                // bytes, less the 4 length bytes, must declare 10.
                if (*declared != frameBody.size()) return fail("Data length indicator mismatch");
                frameNotes.push_back(frameNote(i, " validated data length indicator is removed"));
                f &= static_cast<uint8_t>(~0x01);
            }
        }
        std::string id = version == 2 ? targetIdentifier(sourceId) : sourceId;
        if (version == 2 && sourceId == "PIC") {
            auto converted = convertPicture(frameBody, s);
            if (!converted) return converted.failure();
        }
        if (version == 2 && sourceId == "LNK") {
            auto converted = convertLink(frameBody);
            if (!converted) return converted.failure();
        }
        if (i == lib::kMaxFrames) return fail("Too many ID3 frames");
        lib::Id3FrameRecord record;
        // Encoding must come before the moves below, which give up id and frameBody. Status 0x80
        // and format 0 make the flags 0x8000.
        record.raw = compat::encodeFrame(id, frameBody, static_cast<uint16_t>(s << 8 | f), target);
        record.id = std::move(id);
        record.body = std::move(frameBody);
        record.statusFlags = s;
        record.formatFlags = f;
        // The three lists grow together, so one index finds a frame, its source identifier and its
        // notes.
        review.tag.frames.push_back(std::move(record));
        review.sourceFrameIds.push_back(sourceId);
        review.frameNormalization.push_back(std::move(frameNotes));
        // The step uses the stored size, as frameBody may have changed length: a v2.3 frame of
        // size 20 at offset 0 puts the next at 30.
        offset += headerLength + size;
    }

    const size_t padding = body.size() - paddingStart;
    if (version == 3 && extended->paddingSize && *extended->paddingSize != padding) return fail("Extended-header padding mismatch");
    if (footer && padding != 0) return fail("Footer tags cannot contain padding");
    if (extended->crc) {
        // The v2.3 CRC covers the frames alone, while the v2.4 CRC takes in the padding too.
        const size_t end = version == 3 ? paddingStart : body.size();
        if (lib::crc32(ByteSpan(body).subspan(framesStart, end - framesStart)) != *extended->crc) return fail("Extended-header CRC mismatch");
        notes.emplace_back("Extended-header CRC validated; target omits the source CRC");
    }
    review.sourceBytes.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*container));
    readComment(review);
    return review;
}

}  // namespace tagsmith::legacy
