/*
 * Turns each USLT or SYLT frame of a parsed tag into a record object, in tag order. readRecord
 * either decodes a frame or refuses it with a reason, and a refusal becomes an opaque record, so
 * one bad frame does not stop the rest. Once the list is built, protectDuplicates locks the
 * records that share an identity. A record's sourceIndex is the frame's position among all frames
 * of the tag, not among the lyric frames.
 */
#include "lyrics/lyric_records.h"

#include <map>

#include "failure/outcome.h"
#include "lib/big_endian.h"
#include "lib/id3_text.h"
#include "lyrics/text_limit.h"
#include "unicode/code_points.h"

namespace tagsmith::lyrics {

namespace {

using structured::Value;

bool isLyricFrame(const lib::Id3FrameRecord& frame) { return frame.id == "USLT" || frame.id == "SYLT"; }

// The limit is applied to the decoded text, so a frame within kMaxLyricFrameBody can still be
// refused here.
Outcome<std::string> decodeChecked(ByteSpan bytes, uint8_t encoding, ByteSpan context, size_t limit) {
    auto text = lib::decodeId3Text(bytes, encoding, context);
    if (!text) return text;
    if (auto checked = checkTextLimit(*text, limit); !checked) return checked.failure();
    return text;
}

// Each cue is a terminated text followed by four big-endian bytes of time. An empty rest gives an
// empty array, not a failure.
Outcome<Value> readCues(ByteSpan rest, uint8_t encoding, ByteSpan description) {
    Value cues = Value::array();
    size_t total = 0;
    uint32_t previous = 0;
    while (!rest.empty()) {
        // Tested before the next cue is read: exactly 4096 cues pass, and bytes left after them
        // fail.
        if (cues.size() == kMaxCues) return fail("Lyrics exceed 4096 cues");
        auto piece = lib::splitAtTerminator(rest, encoding);
        if (!piece) return piece.failure();
        // The time is read straight from the pointer below, so its four bytes must be known to
        // exist first.
        if (piece->rest.size() < 4) return fail("Truncated lyrics timestamp");
        auto text = decodeChecked(piece->text, encoding, description, kTextLimit);
        if (!text) return text.failure();
        total += text->size();
        // Each text has passed the limit alone; this bounds the sum. Two cues of 40000 bytes pass
        // singly but fail together at 80000.
        if (total > kTextLimit) return fail("Lyrics exceed 65536 text bytes");
        const uint32_t time = lib::readBigEndian32(piece->rest.data());
        // Equal times are allowed and only a step back is refused: 1000, 1000, 2000 reads, 1000,
        // 500 does not.
        if (time < previous) return fail("Unsorted lyrics timestamps are preserved without editing");
        previous = time;
        Value cue = Value::object();
        structured::appendMember(cue, "time", static_cast<uint64_t>(time));
        structured::appendMember(cue, "text", std::move(*text));
        cues.push_back(std::move(cue));
        rest = piece->rest.subspan(4);
    }
    return cues;
}

Outcome<Value> readRecord(const lib::Id3FrameRecord& frame, size_t position, int version) {
    const bool plain = frame.id == "USLT";
    const ByteSpan body = frame.body;
    // Format flags can mean a compressed or encrypted body, whose bytes would not follow the
    // layout read below.
    if (frame.statusFlags != 0 || frame.formatFlags != 0) return fail("Flagged lyrics are preserved without decoding");
    // USLT needs the encoding byte and three language bytes, 4 in all; SYLT adds the timestamp
    // format and content type, 6 in all. This keeps the fixed indexes and subspans below in range.
    if (body.size() < (plain ? 4u : 6u) || body.size() > kMaxLyricFrameBody) return fail("Truncated or over-limit lyrics frame");
    const uint8_t encoding = body[0];
    // ID3v2.3 defines only encodings 0 and 1; 2 and 3 came with ID3v2.4.
    if (encoding > 3 || (version == 3 && encoding > 1)) return fail("Lyrics encoding is not valid for this ID3 version");
    const std::string language(reinterpret_cast<const char*>(body.data() + 1), 3);
    // Bytes that are not UTF-8 would fail the letter test too; testing them first only decides
    // which reason the record carries.
    if (!unicode::isValidUtf8(language)) return fail("Invalid lyric language");
    if (!isLanguageCode(language)) return fail("Use a three-letter language code, or XXX for unknown");
    if (!plain && ((body[4] != 1 && body[4] != 2) || body[5] > maxContentType(version)))
        return fail("Unknown lyric timestamp format or content type");
    auto description = lib::splitAtTerminator(body.subspan(plain ? 4 : 6), encoding);
    if (!description) return description.failure();
    auto descriptionText = decodeChecked(description->text, encoding, description->text, kDescriptionLimit);
    if (!descriptionText) return descriptionText.failure();

    Value record = Value::object();
    structured::appendMember(record, "kind", plain ? "plain" : "synchronized");
    structured::appendMember(record, "language", language);
    structured::appendMember(record, "description", std::move(*descriptionText));
    structured::appendMember(record, "sourceIndex", static_cast<uint64_t>(position));
    structured::appendMember(record, "readOnly", false);
    if (plain) {
        // A USLT text runs to the end of the frame, so there is no terminator to split at.
        auto text = decodeChecked(description->rest, encoding, description->text, kTextLimit);
        if (!text) return text.failure();
        structured::appendMember(record, "text", std::move(*text));
        return record;
    }
    auto cues = readCues(description->rest, encoding, description->text);
    if (!cues) return cues.failure();
    structured::appendMember(record, "timestampFormat", static_cast<uint64_t>(body[4]));
    structured::appendMember(record, "contentType", static_cast<uint64_t>(body[5]));
    structured::appendMember(record, "cues", std::move(*cues));
    // Format 1 counts MPEG frames instead of milliseconds. The cues stay visible in the record,
    // but it is locked against edits.
    if (body[4] != kMillisecondTimestamps) {
        record["readOnly"] = true;
        structured::appendMember(record, "reason", "MPEG-frame timestamps require explicit time conversion");
    }
    return record;
}

// Leaves out language and description, so record_identity finds nothing, protectDuplicates passes
// the record by and the reason given here stays.
Value opaqueRecord(const lib::Id3FrameRecord& frame, size_t position, std::string reason) {
    Value record = Value::object();
    structured::appendMember(record, "sourceIndex", static_cast<uint64_t>(position));
    structured::appendMember(record, "kind", frame.id == "USLT" ? "plain" : "synchronized");
    structured::appendMember(record, "readOnly", true);
    structured::appendMember(record, "reason", std::move(reason));
    return record;
}

// Counts first and marks second, so that the first record of a pair is locked as well as the later
// one. Kind is part of the identity: a USLT and a SYLT frame with the same language and
// description do not collide.
void protectDuplicates(Value& records) {
    std::map<RecordIdentity, size_t> counts;
    for (const auto& record : records) {
        if (auto identity = record_identity(record)) ++counts[*identity];
    }
    for (auto& record : records) {
        auto identity = record_identity(record);
        if (!identity || counts[*identity] < 2) continue;
        record["readOnly"] = true;
        // Adds the reason, or replaces the one about MPEG-frame timestamps if the record already
        // had it.
        record["reason"] = "Duplicate language/description records require explicit resolution";
    }
}

}  // namespace

bool isLanguageCode(std::string_view text) {
    if (text.size() != 3) return false;
    for (char c : text) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

std::optional<RecordIdentity> record_identity(const Value& record) {
    RecordIdentity identity;
    const char* names[] = {"kind", "language", "description"};
    for (size_t i = 0; i < identity.size(); ++i) {
        const Value* member = structured::findMember(record, names[i]);
        if (!member || !member->is_string()) return std::nullopt;
        identity[i] = member->get<std::string>();
    }
    return identity;
}

Value validate_records(const lib::ParsedId3Tag& tag) {
    uint64_t count = 0;
    // Counts every lyric frame, also those past the cap of the loop below. With 70 frames the list
    // holds 64 records, recordCount is 70, limited is true and writable false; with exactly 64 the
    // tag stays writable.
    for (const auto& frame : tag.frames) count += isLyricFrame(frame) ? 1 : 0;
    Value records = Value::array();
    for (size_t position = 0; position < tag.frames.size() && records.size() < kMaxLyricRecords; ++position) {
        const auto& frame = tag.frames[position];
        if (!isLyricFrame(frame)) continue;
        auto record = readRecord(frame, position, tag.version);
        records.push_back(record ? std::move(*record) : opaqueRecord(frame, position, record.error()));
    }
    protectDuplicates(records);
    Value inspection = Value::object();
    structured::appendMember(inspection, "records", std::move(records));
    structured::appendMember(inspection, "writable", count <= kMaxLyricRecords);
    structured::appendMember(inspection, "limited", count > kMaxLyricRecords);
    structured::appendMember(inspection, "recordCount", count);
    return inspection;
}

}  // namespace tagsmith::lyrics
