/*
 * Encodes one edited chapter record as the body of a CHAP or CTOC frame. parse_edit_records checks
 * the member names first, then writes the element ID, the chapter or table layout, the title and
 * finally the opaque sub-frames, in the order in which they lie in the frame. When the record
 * replaces an inspected one, its kind, its opaque bytes and any byte offset it keeps are compared
 * with that record. The body is built up during the checks and is handed over only if all of them
 * pass.
 */
#include "chapters/chapter_edit_record.h"

#include <set>
#include <string>

#include "base64/base64.h"
#include "chapters/chapter_frame_parser.h"
#include "chapters/element_id.h"
#include "lib/big_endian.h"
#include "lib/id3_text.h"
#include "lib/syncsafe.h"
#include "structured/value_equality.h"
#include "structured/whole_number.h"

namespace tagsmith::chapters {

namespace {

using structured::Value;

constexpr const char* kKeepOffsets = "Keep chapter byte offsets or explicitly clear them to use timestamps";

const std::set<std::string, std::less<>> kCommonMembers = {"kind",        "title",       "readOnly",    "elementId",
                                                           "sourceIndex", "extraFrames", "titlePresent"};
const std::set<std::string, std::less<>> kChapterMembers = {"startTime", "endTime", "startOffset", "endOffset"};
const std::set<std::string, std::less<>> kTableMembers = {"topLevel", "ordered", "children"};

// A shared null lets memberOrNull return a reference even for a missing member, so a missing
// member and an explicit null look alike to its callers.
const Value kNull;

const Value& memberOrNull(const Value* record, std::string_view name) {
    const Value* member = record ? structured::findMember(*record, name) : nullptr;
    return member ? *member : kNull;
}

void appendElementId(Bytes& body, const Bytes& id) {
    body.insert(body.end(), id.begin(), id.end());
    body.push_back(0);
}

// A byte offset can be kept or cleared, never set or moved.
Status appendOffset(Bytes& body, const Value& record, const Value* inspected, const char* offsetName, const char* timeName) {
    // This looks the member up directly, because a missing offset must be refused while an
    // explicit null clears it. A new chapter has no inspected record to match, so it can only pass
    // null.
    const Value* offset = structured::findMember(record, offsetName);
    if (!offset) return fail(kKeepOffsets);
    if (offset->is_null()) {
        lib::appendBigEndian32(body, kNoOffset);
        return Done{};
    }
    const Value& kept = memberOrNull(inspected, offsetName);
    if (!inspected || !structured::sameValue(kept, *offset)) return fail(kKeepOffsets);
    // A kept offset belongs to the time it was read with. Moving startTime from 1000 to 2000 while
    // startOffset stays a number is refused; with startOffset null it is accepted.
    if (!structured::sameValue(memberOrNull(inspected, timeName), memberOrNull(&record, timeName)))
        return fail("Changing an indexed chapter time requires explicitly clearing its byte offset");
    auto value = require_u32(record, offsetName);
    if (!value) return value.failure();
    lib::appendBigEndian32(body, *value);
    return Done{};
}

// Writes 16 bytes, two times and then two offsets, which is the layout parse_frames reads back. A
// chapter whose end equals its start is allowed.
Status appendChapter(Bytes& body, const Value& record, const Value* inspected) {
    auto start = require_u32(record, "startTime");
    if (!start) return start.failure();
    auto end = require_u32(record, "endTime");
    if (!end) return end.failure();
    if (*end < *start) return fail("Chapter end precedes its start");
    lib::appendBigEndian32(body, *start);
    lib::appendBigEndian32(body, *end);
    if (auto kept = appendOffset(body, record, inspected, "startOffset", "startTime"); !kept) return kept;
    return appendOffset(body, record, inspected, "endOffset", "endTime");
}

Status appendTable(Bytes& body, const Value& record) {
    auto topLevel = require_bool(record, "topLevel");
    if (!topLevel) return topLevel.failure();
    auto ordered = require_bool(record, "ordered");
    if (!ordered) return ordered.failure();
    // Bit 1 is topLevel and bit 0 is ordered, so a table with both set gets the flag byte 3.
    body.push_back(static_cast<uint8_t>((*topLevel ? 2 : 0) | (*ordered ? 1 : 0)));
    const Value* children = structured::findMember(record, "children");
    if (!children || !children->is_array()) return fail("TOC children must be an array");
    // The count is stored in a single byte, hence the upper limit of 255; the parser refuses a
    // count of zero.
    if (children->empty() || children->size() > 255) return fail("Each TOC needs 1–255 children");
    body.push_back(static_cast<uint8_t>(children->size()));
    for (const auto& child : *children) {
        if (!child.is_string()) return fail("TOC child must be an ID");
        auto id = check_element_id(child.get_ref<const std::string&>());
        if (!id) return id.failure();
        appendElementId(body, *id);
    }
    return Done{};
}

}  // namespace

Outcome<std::string> require_string(const Value& record, std::string_view name) {
    const Value& member = memberOrNull(&record, name);
    if (!member.is_string()) return fail("Chapter " + std::string(name) + " must be a string");
    return member.get<std::string>();
}

// A missing member arrives as null and fails like a negative or fractional number. The range is
// checked before the cast, which would otherwise cut 4294967296 down to 0.
Outcome<uint32_t> require_u32(const Value& record, std::string_view name) {
    const auto value = structured::wholeNonNegative(memberOrNull(&record, name));
    if (!value || *value > 0xFFFFFFFFu) return fail("Chapter " + std::string(name) + " must be a uint32");
    return static_cast<uint32_t>(*value);
}

Outcome<bool> require_bool(const Value& record, std::string_view name) {
    const Value& member = memberOrNull(&record, name);
    if (!member.is_boolean()) return fail("Chapter " + std::string(name) + " must be boolean");
    return member.get<bool>();
}

void write_title_subframe(Bytes& body, ByteSpan encodedText, int version) {
    body.insert(body.end(), {'T', 'I', 'T', '2'});
    const auto size = static_cast<uint32_t>(encodedText.size());
    // The size counts the encoded text with its encoding byte, but not the 10-byte header. A size
    // of 200 becomes 00 00 01 48 as syncsafe, with seven bits to a byte, and 00 00 00 C8 as a
    // plain number.
    if (version == 4) lib::appendSyncsafe(body, size);
    else lib::appendBigEndian32(body, size);
    body.insert(body.end(), {0, 0});
    body.insert(body.end(), encodedText.begin(), encodedText.end());
}

Outcome<compat::FrameDraft> parse_edit_records(const Value& record, const Value* inspected, int version) {
    if (!record.is_object()) return fail("Chapter records must be objects");
    auto kind = require_string(record, "kind");
    if (!kind) return kind.failure();
    if (*kind != "toc" && *kind != "chapter") return fail("Unknown chapter kind");
    const bool chapter = *kind == "chapter";
    // The permitted names depend on the kind, so "children" in a chapter or "startTime" in a table
    // is refused instead of being silently ignored.
    for (const auto& [name, value] : record.items()) {
        if (!kCommonMembers.count(name) && !(chapter ? kChapterMembers : kTableMembers).count(name))
            return fail("Unknown/protected chapter properties");
    }
    const Value* readOnly = structured::findMember(record, "readOnly");
    // An absent member or false passes. A record cannot be marked protected through an edit.
    if (readOnly && *readOnly != false) return fail("Unknown/protected chapter properties");
    auto elementText = require_string(record, "elementId");
    if (!elementText) return elementText.failure();
    auto elementId = check_element_id(*elementText);
    if (!elementId) return elementId.failure();
    Bytes body;
    appendElementId(body, *elementId);
    // A replacement must carry extraFrames exactly as inspected, because the host sees those
    // sub-frames only as encoded bytes.
    if (inspected && (!structured::sameValue(memberOrNull(&record, "kind"), memberOrNull(inspected, "kind")) ||
                      !structured::sameValue(memberOrNull(&record, "extraFrames"), memberOrNull(inspected, "extraFrames"))))
        return fail("Original chapter kind and opaque subframes must be retained");
    if (auto layout = chapter ? appendChapter(body, record, inspected) : appendTable(body, record); !layout)
        return layout.failure();
    auto extraText = require_string(record, "extraFrames");
    if (!extraText) return extraText.failure();
    auto extra = base64::decodeCanonical(*extraText);
    if (!extra) return fail("Invalid opaque chapter subframe encoding");
    // Without an inspected record there is nothing to compare the opaque bytes with, so they must
    // be empty.
    if (!inspected && !extra->empty()) return fail("New chapters cannot inject opaque subframes");
    auto title = require_string(record, "title");
    if (!title) return title.failure();
    if (auto checked = checkTitle(*title); !checked) return checked.failure();
    auto titlePresent = require_bool(record, "titlePresent");
    if (!titlePresent) return titlePresent.failure();
    // An empty title with titlePresent set still writes a title sub-frame, which keeps it distinct
    // from having none.
    if (*titlePresent) write_title_subframe(body, lib::encodeTextFrame(*title, version), version);
    else if (!title->empty()) return fail("A named chapter needs titlePresent");
    // The opaque bytes go last because they may end in zero padding. A title placed after the
    // padding would make parse_subframes read zeros as a sub-frame ID and fail.
    body.insert(body.end(), extra->begin(), extra->end());
    return compat::FrameDraft{chapter ? "CHAP" : "CTOC", std::move(body)};
}

}  // namespace tagsmith::chapters
