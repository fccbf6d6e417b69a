/*
 * Builds the inspection snapshot of a parsed tag in one pass of an Inspection object. Summary
 * fields are gathered first, then raw entries, pictures and custom fields, and last the chapter
 * and lyric summaries. All these steps add to one shared warning list, which is cut once they are
 * done. The results are then moved into the snapshot in a fixed member order.
 */
#include "rich/tag_inspection.h"

#include <string>
#include <string_view>
#include <vector>

#include "chapters/chapter_inspection.h"
#include "lib/id3_text.h"
#include "lib/joined_values.h"
#include "lib/user_text_frame.h"
#include "lyrics/lyric_records.h"
#include "rich/custom_name.h"
#include "rich/picture_json.h"
#include "rich/rich_field.h"
#include "rich/value_list.h"
#include "unicode/code_points.h"

namespace tagsmith::rich {

namespace {

using structured::Value;

constexpr size_t kMaxCustomValueCharacters = 1024;

// At most 64 values of at most 4096 characters each.
Value cutValueList(const std::vector<std::string>& values) {
    Value list = Value::array();
    for (size_t i = 0; i < values.size() && i < kMaxValues; ++i)
        list.push_back(std::string(unicode::firstCharacters(values[i], kMaxValueCharacters)));
    return list;
}

// Serves one build() call: the collected members are moved into the snapshot at the end, so a
// second call would find them emptied. The tag is held by reference and must outlive the object.
class Inspection {
public:
    explicit Inspection(const lib::ParsedId3Tag& tag) : tag_(tag) {}

    Value build();

private:
    void warn(std::string text) { warnings_.push_back(std::move(text)); }
    // The contributed text of one frame of the field, or nothing.
    std::optional<std::string> fieldText(const lib::Id3FrameRecord& frame, const RichField& field);
    void readSummaryFields();
    void readFrames();
    Value pictureEntry(const lib::Id3FrameRecord& frame, size_t position);
    Value customEntry(const lib::UserTextFrame& decoded) const;

    const lib::ParsedId3Tag& tag_;
    std::vector<std::string> warnings_;
    Value fields_ = Value::object();
    Value multiple_ = Value::object();
    Value multiWritable_ = Value::array();
    Value artwork_ = Value::array();
    Value raw_ = Value::array();
    Value custom_ = Value::array();
};

// Returns the values of one frame as a single joined text, which readSummaryFields splits again.
// Frames that give no text mostly leave a warning, so the user learns why a field looks empty.
std::optional<std::string> Inspection::fieldText(const lib::Id3FrameRecord& frame, const RichField& field) {
    const std::string key(field.frameKey);
    // Format flags can mean a compressed or encrypted body, so a flagged frame is reported and its
    // bytes are not decoded.
    if (frame.flags() != 0) {
        warn(key + ": flags prevent editing");
        return std::nullopt;
    }
    if (frame.id == "COMM") {
        // The comment comes from the basic fields already read with the tag, not from this frame's
        // body, so several COMM frames all yield the same text.
        auto comment = tag_.fields.find("comment");
        if (comment == tag_.fields.end()) {
            warn("COMM: Unavailable comment; preserved");
            return std::nullopt;
        }
        return comment->second;
    }
    if (frame.id == "TXXX") {
        auto decoded = lib::decodeTextValues(frame);
        if (!decoded) return std::nullopt;  // frame_matches_field only lets decodable ones through
        return std::move(decoded->values);
    }
    if (frame.body.empty()) {
        warn(key + ": Empty text; preserved");
        return std::nullopt;
    }
    // The first body byte is the text encoding and the rest is the text; the empty check above
    // makes reading that byte valid.
    auto values = lib::decodeId3TextList(ByteSpan(frame.body).subspan(1), frame.body[0], {});
    if (!values) {
        warn(key + ": " + values.error() + "; preserved");
        return std::nullopt;
    }
    return lib::joinValues(*values);
}

void Inspection::readSummaryFields() {
    // Goes through the whole tag once per field, so the output follows the field table, and values
    // from several matching frames add up in tag order.
    for (const auto& field : kRichFields) {
        std::vector<std::string> values;
        bool anyFlagged = false;
        bool commentTaken = false;
        for (const auto& frame : tag_.frames) {
            if (!frame_matches_field(frame, field)) continue;
            // Noted before fieldText, which returns nothing for a flagged frame; after the
            // continue below, the flag would be missed and the field could be listed as writable.
            anyFlagged = anyFlagged || frame.flags() != 0;
            auto text = fieldText(frame, field);
            if (!text) continue;
            if (field.name == "comment") {
                // Taken once, because further COMM frames would repeat the same text, and not
                // split, because a comment is a single value.
                if (!commentTaken) values.push_back(std::move(*text));
                commentTaken = true;
                continue;
            }
            for (auto& part : lib::splitValues(*text)) values.push_back(std::move(part));
        }
        const std::string name(field.name);
        // The summary shows the first value and "multiple" the list. An artist with values A and B
        // gives "A" here, both in the list, and a warning that counts 2 values.
        structured::appendMember(fields_, name, values.empty() ? std::string() : values.front());
        if (values.size() >= 2)
            warn(name + ": " + std::to_string(values.size()) + " values; changing this field replaces them");
        // Judged on the uncut values, so 65 values make the field unwritable as a list although
        // the snapshot shows 64. A field without any frame has an empty list, which passes.
        if (field.multiValue && tag_.version == 4 && !anyFlagged && is_value_list(values)) multiWritable_.push_back(name);
        structured::appendMember(multiple_, name, cutValueList(values));
    }
}

// Takes the body apart from front to back: encoding byte, MIME text, type byte, description, image
// bytes. Each part is found from the end of the one before, so the order is fixed. The first part
// that cannot be read turns the entry into a placeholder with a warning, which keeps the picture's
// position in the list.
Value Inspection::pictureEntry(const lib::Id3FrameRecord& frame, size_t position) {
    auto placeholder = [&](std::string warning) {
        warn(std::move(warning));
        return placeholderPictureJson(position);
    };
    if (frame.flags() != 0) return placeholder("Flagged picture preserved without preview");
    if (frame.body.empty()) return placeholder("Empty picture");
    const uint8_t encoding = frame.body[0];
    const ByteSpan afterEncoding = ByteSpan(frame.body).subspan(1);
    // The MIME text ends at a terminator of encoding 0 whatever the encoding byte says; that byte
    // applies to the description alone.
    auto mime = lib::splitAtTerminator(afterEncoding, 0);
    if (!mime) return placeholder(mime.error());
    const std::string_view mimeText(reinterpret_cast<const char*>(mime->text.data()), mime->text.size());
    // The MIME bytes go into the document unconverted, so they must already be valid UTF-8.
    if (!unicode::isValidUtf8(mimeText)) return placeholder("Invalid picture MIME");
    if (mime->rest.empty()) return placeholder("Missing picture type");
    const uint8_t type = mime->rest[0];
    auto description = lib::splitAtTerminator(mime->rest.subspan(1), encoding);
    if (!description) return placeholder(description.error());
    auto descriptionText = lib::decodeTrimmedText(description->text, encoding);
    if (!descriptionText) return placeholder(descriptionText.error());
    return picture_json(std::string(mimeText), type, *descriptionText, description->rest, position);
}

// Read-only when an edit could not write the same content back under the custom rules. In version
// 3, a frame with two values is read-only, while one value with an acceptable name and text stays
// editable.
Value Inspection::customEntry(const lib::UserTextFrame& decoded) const {
    const auto parts = lib::splitValues(decoded.values);
    const bool readOnly = (tag_.version == 3 && parts.size() >= 2) || isReservedCustomName(decoded.description) ||
                          !validate_custom_name(decoded.description).ok() || !is_value_list(parts);
    Value entry = Value::object();
    structured::appendMember(entry, "key", decoded.description);
    // Shortened for display; readOnly above was decided on the complete values, not on this text.
    structured::appendMember(entry, "value", std::string(unicode::firstCharacters(decoded.values, kMaxCustomValueCharacters)));
    structured::appendMember(entry, "values", cutValueList(parts));
    structured::appendMember(entry, "readOnly", readOnly);
    return entry;
}

void Inspection::readFrames() {
    // The position counts all frames of the tag, not just pictures. With APIC frames at 2 and 5,
    // the entries carry sourceIndex 2 and 5.
    for (size_t position = 0; position < tag_.frames.size(); ++position) {
        const auto& frame = tag_.frames[position];
        // This limit stops the raw list alone; pictures and custom fields of later frames are
        // still collected.
        if (raw_.size() < kMaxRawEntries) {
            Value entry = Value::object();
            structured::appendMember(entry, "key", frame.id);
            structured::appendMember(entry, "bytes", static_cast<uint64_t>(frame.body.size()));
            structured::appendMember(entry, "flags", Value::array({frame.statusFlags, frame.formatFlags}));
            raw_.push_back(std::move(entry));
        }
        if (frame.id == "APIC") {
            artwork_.push_back(pictureEntry(frame, position));
        } else if (frame.id == "TXXX" && !frame.flags() != 0 && custom_.size() < kMaxCustomEntries) {
            // A frame that cannot be decoded gets no entry here; build() finds it again and turns
            // customWritable off.
            if (auto decoded = lib::decodeTextValues(frame)) custom_.push_back(customEntry(*decoded));
        }
    }
}

Value Inspection::build() {
    readSummaryFields();
    readFrames();
    Value chapters = chapters::inspect_tag(tag_);
    Value lyrics = lyrics::validate_records(tag_);
    // Anything but a boolean true counts as protected, and a missing or empty reason is replaced
    // by "record limit".
    if (!(chapters["writable"].is_boolean() && chapters["writable"].get<bool>())) {
        const Value& reason = chapters["reason"];
        const bool hasReason = reason.is_string() && !reason.get_ref<const std::string&>().empty();
        warn("Chapters protected: " + (hasReason ? reason.get<std::string>() : std::string("record limit")));
    }
    if (lyrics["limited"].is_boolean() && lyrics["limited"].get<bool>())
        warn("Lyrics inspection limited to 64 records; lyrics editing disabled");
    // Reads the records while they are still in the summary; member() below moves them out.
    for (const auto& record : lyrics["records"]) {
        const auto* reason = structured::findMember(record, "reason");
        if (reason && reason->is_string()) warn("Lyrics: " + reason->get<std::string>() + "; preserved");
    }
    // Cut after the last warning has been added, so the earliest 128 stay: summary fields come
    // first, lyrics last.
    if (warnings_.size() > kMaxWarnings) warnings_.resize(kMaxWarnings);

    bool customWritable = true;
    // Scans the tag instead of custom_, which lacks flagged and undecodable frames and stops at
    // its limit. One such TXXX frame turns off custom editing for the whole tag.
    for (const auto& frame : tag_.frames) {
        if (frame.id == "TXXX" && (frame.flags() != 0 || !lib::decodeTextValues(frame).ok())) {
            customWritable = false;
            break;
        }
    }
    // Taken out of the summaries, null where one lacks a member.
    auto member = [](Value& object, const char* name) {
        auto found = object.find(name);
        return found == object.end() ? Value() : std::move(*found);
    };
    const uint64_t version = static_cast<uint64_t>(tag_.version);
    Value snapshot = Value::object();
    structured::appendMember(snapshot, "chaptersVersion", version);
    structured::appendMember(snapshot, "chapters", member(chapters, "records"));
    structured::appendMember(snapshot, "chaptersWritable", member(chapters, "writable"));
    structured::appendMember(snapshot, "chaptersLimited", member(chapters, "limited"));
    structured::appendMember(snapshot, "chapterRecordCount", member(chapters, "recordCount"));
    structured::appendMember(snapshot, "chapterWarning", member(chapters, "reason"));
    structured::appendMember(snapshot, "lyricsVersion", version);
    structured::appendMember(snapshot, "lyrics", member(lyrics, "records"));
    structured::appendMember(snapshot, "lyricsWritable", member(lyrics, "writable"));
    structured::appendMember(snapshot, "lyricsLimited", member(lyrics, "limited"));
    structured::appendMember(snapshot, "lyricsRecordCount", member(lyrics, "recordCount"));
    structured::appendMember(snapshot, "customNameStyle", "id3");
    structured::appendMember(snapshot, "reservedCustomNames", Value::array({"CATALOGNUMBER", "BARCODE"}));
    structured::appendMember(snapshot, "multiWritableFields", std::move(multiWritable_));
    structured::appendMember(snapshot, "customWritable", customWritable);
    structured::appendMember(snapshot, "customMultiple", tag_.version == 4);
    structured::appendMember(snapshot, "ok", true);
    structured::appendMember(snapshot, "audioOffset", tag_.tagSize);
    structured::appendMember(snapshot, "fields", std::move(fields_));
    structured::appendMember(snapshot, "artwork", std::move(artwork_));
    structured::appendMember(snapshot, "multiple", std::move(multiple_));
    structured::appendMember(snapshot, "raw", std::move(raw_));
    structured::appendMember(snapshot, "custom", std::move(custom_));
    structured::appendMember(snapshot, "warnings", Value(std::move(warnings_)));
    Value writable = Value::array();
    for (const auto& field : kRichFields) writable.push_back(std::string(field.name));
    structured::appendMember(snapshot, "writableFields", std::move(writable));
    return snapshot;
}

}  // namespace

Value inspect_tag(const lib::ParsedId3Tag& tag) { return Inspection(tag).build(); }

}  // namespace tagsmith::rich
