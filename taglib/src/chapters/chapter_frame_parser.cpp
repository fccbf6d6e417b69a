/*
 * Reads a CHAP or CTOC frame into the record that the host inspects and edits. parse_frames takes
 * the fixed part off the front of a shrinking cursor and leaves the rest to parse_subframes. That
 * function decodes a single TIT2 title and collects everything else unchanged, so that an edit can
 * write it back. Whatever the record could not represent, such as frame flags or a second title,
 * is a failure instead of a loss.
 */
#include "chapters/chapter_frame_parser.h"

#include <algorithm>

#include "base64/base64.h"
#include "chapters/element_id.h"
#include "lib/big_endian.h"
#include "lib/id3_text.h"
#include "lib/syncsafe.h"

namespace tagsmith::chapters {

namespace {

using structured::Value;

constexpr size_t kMaxSubframes = 256;

bool isSubframeIdByte(uint8_t byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9'); }

// "No offset" becomes null, which is also the value that an edit uses to clear an offset.
Value offsetValue(uint32_t offset) { return offset == kNoOffset ? Value() : Value(static_cast<uint64_t>(offset)); }

}  // namespace

// The limit counts bytes, not characters. Inspection and editing share this check, so a title that
// was read also passes it when written back unchanged.
Status checkTitle(std::string_view title) {
    if (title.size() > kMaxTitleBytes || title.find('\0') != std::string_view::npos)
        return fail("Chapter title exceeds text bounds");
    return Done{};
}

Outcome<ChapterSubframes> parse_subframes(ByteSpan bytes, int version) {
    ChapterSubframes out;
    size_t count = 0;
    for (size_t at = 0; at < bytes.size();) {
        const ByteSpan rest = bytes.subspan(at);
        // Padding is tested first because it may be shorter than a header: five zero bytes would
        // otherwise fail as truncated. It is kept in extra so that the bytes survive a rewrite.
        if (std::all_of(rest.begin(), rest.end(), [](uint8_t b) { return b == 0; })) {
            out.extra.insert(out.extra.end(), rest.begin(), rest.end());
            break;
        }
        if (count == kMaxSubframes || rest.size() < 10) return fail("Truncated/over-limit chapter subframes");
        if (!std::all_of(rest.begin(), rest.begin() + 4, isSubframeIdByte)) return fail("Invalid chapter subframe ID");
        uint32_t size = lib::readBigEndian32(rest.data() + 4);
        // Version 4 stores the size with seven bits to a byte, so the plain reading above is
        // replaced; other versions keep it.
        if (version == 4) {
            auto syncsafe = lib::parseSyncsafeSize(rest.subspan(4, 4));
            if (!syncsafe) return syncsafe.failure();
            size = *syncsafe;
        }
        // At least 10 bytes remain at this point, so the subtraction cannot wrap. Refusing a size
        // of zero also guarantees that the encoding byte at index 10 exists.
        if (size == 0 || size > rest.size() - 10) return fail("Invalid chapter subframe extent");
        ++count;
        const std::string_view id(reinterpret_cast<const char*>(rest.data()), 4);
        if (id == "CHAP" || id == "CTOC") return fail("Nested chapter frames require explicit structural review");
        const ByteSpan whole = rest.first(10 + size);
        // The position moves on before the branches below, so the continue cannot read the same
        // sub-frame again. A size of 5 advances it by 15.
        at += whole.size();
        if (id != "TIT2") {
            out.extra.insert(out.extra.end(), whole.begin(), whole.end());
            continue;
        }
        // A flagged title is refused because rewriting it would set its flags to zero.
        if (out.titlePresent || rest[8] != 0 || rest[9] != 0)
            return fail("Multiple/flagged chapter titles require explicit resolution");
        const uint8_t encoding = rest[10];
        // Version 3 knows only encodings 0 and 1; 2 and 3 are accepted for version 4.
        if (encoding > 3 || (version == 3 && encoding > 1)) return fail("Invalid chapter title encoding");
        // The text begins after the 10-byte header and the encoding byte.
        auto title = lib::decodeId3Text(whole.subspan(11), encoding, {});
        if (!title) return title.failure();
        if (auto checked = checkTitle(*title); !checked) return checked.failure();
        out.title = std::move(*title);
        out.titlePresent = true;
    }
    return out;
}

// position is stored as sourceIndex, which apply_edits later uses to match an edit to this record
// and to name the frame to drop.
Outcome<Value> parse_frames(const lib::Id3FrameRecord& frame, size_t position, int version) {
    if (frame.statusFlags != 0 || frame.formatFlags != 0) return fail("Flagged chapter frames remain protected");
    ByteSpan cursor = frame.body;
    auto elementId = read_element_id(cursor);
    if (!elementId) return elementId.failure();
    const bool chapter = frame.id == "CHAP";
    Value record = Value::object();
    structured::appendMember(record, "sourceIndex", static_cast<uint64_t>(position));
    structured::appendMember(record, "readOnly", false);
    structured::appendMember(record, "elementId", std::move(*elementId));
    structured::appendMember(record, "kind", chapter ? "chapter" : "toc");
    if (chapter) {
        if (cursor.size() < 16) return fail("Truncated chapter timing/offsets");
        const uint32_t start = lib::readBigEndian32(cursor.data());
        const uint32_t end = lib::readBigEndian32(cursor.data() + 4);
        if (end < start) return fail("Chapter end precedes its start");
        structured::appendMember(record, "startTime", static_cast<uint64_t>(start));
        structured::appendMember(record, "endTime", static_cast<uint64_t>(end));
        structured::appendMember(record, "startOffset", offsetValue(lib::readBigEndian32(cursor.data() + 8)));
        structured::appendMember(record, "endOffset", offsetValue(lib::readBigEndian32(cursor.data() + 12)));
        cursor = cursor.subspan(16);
    } else {
        // Flag bits other than the lowest two are refused, since the record has no member for them
        // and a rewrite would lose them.
        if (cursor.size() < 2 || cursor[0] > 3 || cursor[1] == 0) return fail("Invalid TOC flags or child count");
        const uint8_t flags = cursor[0];
        const size_t count = cursor[1];
        cursor = cursor.subspan(2);
        structured::appendMember(record, "topLevel", (flags & 2) != 0);
        structured::appendMember(record, "ordered", (flags & 1) != 0);
        Value children = Value::array();
        for (size_t i = 0; i < count; ++i) {
            // Each call moves the cursor past the ID it read, so after the loop the cursor stands
            // at the first sub-frame.
            auto child = read_element_id(cursor);
            if (!child) return child.failure();
            children.push_back(std::move(*child));
        }
        structured::appendMember(record, "children", std::move(children));
    }
    auto subframes = parse_subframes(cursor, version);
    if (!subframes) return subframes.failure();
    structured::appendMember(record, "title", std::move(subframes->title));
    structured::appendMember(record, "titlePresent", subframes->titlePresent);
    // Base64 carries the raw bytes through the record as text; parse_edit_records decodes them and
    // puts them behind the title.
    structured::appendMember(record, "extraFrames", base64::encode(subframes->extra));
    return record;
}

}  // namespace tagsmith::chapters
