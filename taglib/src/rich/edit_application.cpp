/*
 * Rebuilds a whole ID3 tag from a parsed one and an edit document, in two phases. The reading
 * steps check the document against the tag and its snapshot, leave out edits that would change
 * nothing, and collect the rest as field edits, custom edits, picture sources and frame plans. The
 * writing steps then fill one buffer: frames that no edit replaces are copied raw, and new frames
 * are appended after them. Both rest on the same collected lists, so an edited frame leaves its
 * old place and comes back behind the kept ones. The first refusal ends the run and no bytes are
 * returned.
 */
#include "rich/edit_application.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "chapters/chapter_frame_records.h"
#include "chapters/chapter_edit_plan.h"
#include "chapters/chapter_repair.h"
#include "lib/basic_fields_reader.h"
#include "lib/comment_frame.h"
#include "lib/frame_writer.h"
#include "lib/id3_text.h"
#include "lib/joined_values.h"
#include "lib/syncsafe.h"
#include "lib/user_text_frame.h"
#include "lyrics/lyric_edit_plan.h"
#include "rich/frame_edit_plan.h"
#include "rich/custom_name.h"
#include "rich/picture_record.h"
#include "rich/rich_field.h"
#include "rich/tag_inspection.h"
#include "rich/value_list.h"
#include "structured/value_equality.h"
#include "structured/whole_number.h"
#include "unicode/code_points.h"

namespace tagsmith::rich {

namespace {

using structured::Value;

const std::set<std::string_view> kReservedKeys = {"__values", "__custom", "__artwork", "__lyrics", "__chapters", "__chapterRepair"};

struct FieldEdit {
    const RichField* field;
    std::vector<std::string> values;  // empty: remove
};

struct CustomEdit {
    std::string name;
    std::vector<std::string> values;  // empty: remove
};

// The terminator must be as wide as the text it ends: one zero byte in version 4, two in other
// versions, where the text is made of 16-bit units.
void appendTerminator(Bytes& out, int version) {
    out.push_back(0);
    if (version != 4) out.push_back(0);
}

// Encoded description (encoding byte first), its terminator, then the value without its encoding byte.
Bytes userTextBody(std::string_view description, std::string_view value, int version) {
    Bytes body = lib::encodeTextFrame(description, version);
    appendTerminator(body, version);
    const Bytes encoded = lib::encodeTextFrame(value, version);
    body.insert(body.end(), encoded.begin() + 1, encoded.end());
    return body;
}

class EditApplication {
public:
    EditApplication(const lib::ParsedId3Tag& tag, const Value& edits, const Value& snapshot)
        : tag_(tag), edits_(edits), snapshot_(snapshot) {}

    Outcome<Bytes> run();

private:
    Status readStandardFields();
    Status readValueLists();
    Status readCustomFields();
    Status checkFlags();
    Status readArtwork();
    Status readPlans();
    Status writeKeptFrames();
    void writeFieldFrames();
    void writeCustomFrames();
    Status writePictureFrames();
    void frame(std::string_view id, ByteSpan body) {
        write_frame(body_, id, body, tag_.version);
        ++frames_;
    }

    const lib::ParsedId3Tag& tag_;
    const Value& edits_;
    const Value& snapshot_;
    std::vector<FieldEdit> fieldEdits_;
    std::vector<CustomEdit> customEdits_;
    const Value* artwork_ = nullptr;  // set when the pictures are rewritten
    // Frame positions of the pictures the edit names unchanged.
    std::set<size_t> namedPictures_;
    // Per "__artwork" entry: the position of the unchanged picture it names.
    std::vector<std::optional<size_t>> entrySources_;
    FrameEditPlan lyricPlan_;
    FrameEditPlan chapterPlan_;
    Bytes body_;
    size_t frames_ = 0;
};

// Text that equals the current value, as sent or trimmed, is no edit, so the old frame stays byte
// for byte. Otherwise the trimmed text replaces it, and text of white space only becomes an empty
// list, which means removal: " x " is stored as "x", while "  " removes the field.
Status EditApplication::readStandardFields() {
    const Value& fields = snapshot_["fields"];
    for (const auto& [name, value] : edits_.items()) {
        if (kReservedKeys.count(name)) continue;
        const RichField* field = findRichField(name);
        if (!field) return fail("Unknown metadata field: " + name);
        if (!value.is_string()) return fail("Metadata fields must be strings");
        const auto& text = value.get_ref<const std::string&>();
        if (text.size() > kMaxFieldText || text.find('\0') != std::string::npos) return fail("Invalid metadata text");
        const std::string trimmed(unicode::trimWhiteSpace(text));
        const Value* current = structured::findMember(fields, field->name);
        if (current && current->is_string() && (*current == text || *current == trimmed)) continue;
        fieldEdits_.push_back({field, trimmed.empty() ? std::vector<std::string>{} : std::vector<std::string>{trimmed}});
    }
    return Done{};
}

// A field must be listed in the snapshot's multiWritableFields even when its values would not
// change, since that check comes before the comparison.
Status EditApplication::readValueLists() {
    const Value* lists = structured::findMember(edits_, "__values");
    if (!lists) return Done{};
    if (!lists->is_object()) return fail("__values must be an object");
    const Value& multiWritable = snapshot_["multiWritableFields"];
    const Value& multiple = snapshot_["multiple"];
    for (const auto& [name, value] : lists->items()) {
        auto values = parse_value_list(value);
        if (!values) return values.failure();
        bool offered = false;
        for (const auto& offeredName : multiWritable) offered = offered || offeredName == name;
        if (!offered) return fail(name + ": multiple-value editing unavailable for this tag");
        const Value* current = structured::findMember(multiple, name);
        if (current && structured::sameValue(*current, value)) continue;
        // Two edits of one field would write two frames of one identifier.
        for (const auto& earlier : fieldEdits_) {
            if (earlier.field->name == name) return fail(name + ": given both as text and in __values; send one of them");
        }
        fieldEdits_.push_back({findRichField(name), std::move(*values)});
    }
    return Done{};
}

Status EditApplication::readCustomFields() {
    const Value* custom = structured::findMember(edits_, "__custom");
    if (!custom) return Done{};
    if (!custom->is_object()) return fail("__custom must be an object");
    if (custom->size() > kMaxCustomEdits) return fail("At most 128 custom edits are supported");
    std::optional<bool> opaque;  // some TXXX frame is flagged or unreadable; looked at once
    for (const auto& [name, value] : custom->items()) {
        if (auto valid = validate_custom_name(name); !valid) return valid.failure();
        if (isReservedCustomName(name)) return fail("Use the dedicated field for catalog/barcode");
        auto values = parse_value_list(value);
        if (!values) return values.failure();
        if (tag_.version == 3 && values->size() >= 2)
            return fail("ID3v2.3 custom fields support one value; explicit conversion is required for lists");
        if (!opaque) {
            opaque = false;
            for (const auto& frame : tag_.frames) {
                if (frame.id == "TXXX" && (frame.flags() != 0 || !lib::decodeTextValues(frame).ok())) opaque = true;
            }
        }
        if (*opaque) return fail("Opaque/flagged user text prevents custom editing; original preserved");
        // Values from all frames of this name are gathered in tag order, so in version 4 two
        // frames holding "a" and "b" equal the list ["a","b"] and count as unchanged. Removing a
        // name that is absent compares empty with empty and does nothing.
        std::vector<std::string> current;
        for (const auto& frame : tag_.frames) {
            if (frame.id != "TXXX") continue;
            // Dereferenced unchecked because the opaque scan above has shown that each TXXX frame
            // decodes.
            auto decoded = lib::decodeTextValues(frame);
            if (decoded->description != name) continue;
            for (auto& part : lib::splitValues(decoded->values)) current.push_back(std::move(part));
        }
        if (current == *values) continue;
        customEdits_.push_back({name, std::move(*values)});
    }
    return Done{};
}

Status EditApplication::checkFlags() {
    for (const auto& edit : fieldEdits_) {
        for (const auto& frame : tag_.frames) {
            // Skips frames whose flags are zero. For a field kept in TXXX, one flagged TXXX frame
            // of whatever description blocks the edit, since flags can mean a compressed or
            // encrypted body whose description cannot be compared.
            if (!frame.flags() != 0) continue;
            if (frame_matches_field(frame, *edit.field) || (edit.field->userText && frame.id == "TXXX"))
                return fail("Flagged " + std::string(edit.field->frameKey) + " cannot be edited");
        }
    }
    return Done{};
}

// artwork_ stays null when the edit changes no picture, and the writing steps then treat pictures
// like other frames. Otherwise an entry equal in full to the snapshot record it names is copied
// from the tag, and one that differs in some member is parsed as a new picture.
Status EditApplication::readArtwork() {
    const Value* artwork = structured::findMember(edits_, "__artwork");
    if (!artwork || !artwork_edit_changes(snapshot_, edits_)) return Done{};
    if (!artwork->is_array()) return fail("Artwork must be an array");
    if (artwork->size() > kMaxPictures) return fail("At most 64 pictures are supported");
    artwork_ = artwork;
    std::map<uint64_t, const Value*> current;
    for (const auto& picture : snapshot_["artwork"]) current.emplace(picture["sourceIndex"].get<uint64_t>(), &picture);
    for (const auto& entry : *artwork) {
        const Value* source = entry.is_object() ? structured::findMember(entry, "sourceIndex") : nullptr;
        std::optional<size_t> named;
        if (auto index = source ? structured::wholeNonNegative(*source) : std::nullopt) {
            auto found = current.find(*index);
            if (found != current.end() && structured::sameValue(*found->second, entry)) named = found->first;
        }
        if (named) namedPictures_.insert(*named);
        // Pushed for new pictures too, as an empty slot, so that index i here is entry i of the
        // artwork array.
        entrySources_.push_back(named);
    }
    return Done{};
}

// A repair takes __chapters as its target instead of as an ordinary chapter edit, so the two kinds
// of chapter plan are never merged; a repair without it is refused.
Status EditApplication::readPlans() {
    if (const Value* lyrics = structured::findMember(edits_, "__lyrics")) {
        auto plan = lyrics::plan_tag_edits(tag_, *lyrics);
        if (!plan) return plan.failure();
        lyricPlan_ = std::move(*plan);
    }
    const Value* chapters = structured::findMember(edits_, "__chapters");
    if (const Value* repair = structured::findMember(edits_, "__chapterRepair")) {
        if (!chapters) return fail("Chapter repair requires its complete approved target");
        auto plan = chapters::parse_repair_plan(tag_, *repair, *chapters);
        if (!plan) return plan.failure();
        chapterPlan_ = std::move(*plan);
    } else if (chapters) {
        auto plan = chapters::plan_tag_edits(tag_, *chapters);
        if (!plan) return plan.failure();
        chapterPlan_ = std::move(*plan);
    }
    return Done{};
}

Status EditApplication::writeKeptFrames() {
    // Protected pictures stay where they are unless the edit names them (then they move with it).
    std::set<size_t> protectedPictures;
    if (artwork_) {
        for (const auto& current : snapshot_["artwork"]) {
            if (current["readOnly"] == true) protectedPictures.insert(current["sourceIndex"].get<uint64_t>());
        }
    }
    for (size_t position = 0; position < tag_.frames.size(); ++position) {
        const auto& frame = tag_.frames[position];
        if (lyricPlan_.dropPositions.count(position) || chapterPlan_.dropPositions.count(position)) continue;
        // While pictures are rewritten, one survives here only when it is read-only and unnamed.
        // With read-only pictures at 3 and 4, a plain one at 5, and an edit naming 4: 3 is copied
        // now, 4 is left for writePictureFrames, and 5 is gone.
        if (artwork_ && frame.id == "APIC" && (!protectedPictures.count(position) || namedPictures_.count(position))) continue;
        bool drop = false;
        if (frame.id == "TXXX" && !customEdits_.empty()) {
            if (auto decoded = lib::decodeTextValues(frame)) {
                // Each frame of the edited name goes, duplicates included; writeCustomFrames puts
                // at most one frame in their place.
                for (const auto& edit : customEdits_) drop = drop || decoded->description == edit.name;
            }
        }
        // The first matching field decides. Frames other than COMM go at once; a comment goes only
        // when its descriptor is empty after trimming, so described comments survive a comment
        // edit. One that cannot be parsed refuses the whole edit, as its descriptor is unknown.
        for (size_t i = 0; !drop && i < fieldEdits_.size(); ++i) {
            if (!frame_matches_field(frame, *fieldEdits_[i].field)) continue;
            if (frame.id != "COMM") {
                drop = true;
                break;
            }
            auto comment = lib::parseCommentFrame(frame.body);
            if (!comment) return comment.failure();
            auto descriptor = lib::decodeTrimmedText(comment->descriptor, comment->encoding);
            if (!descriptor) return descriptor.failure();
            drop = descriptor->empty();
            break;
        }
        if (drop) continue;
        body_.insert(body_.end(), frame.raw.begin(), frame.raw.end());
        ++frames_;
    }
    return Done{};
}

void EditApplication::writeFieldFrames() {
    const int version = tag_.version;
    for (const auto& edit : fieldEdits_) {
        if (edit.values.empty()) continue;
        const std::string text = lib::joinValues(edit.values);
        const RichField& field = *edit.field;
        if (field.userText) {
            frame("TXXX", userTextBody(field.frameKey, text, version));
        } else if (field.name == "comment") {
            const Bytes encoded = lib::encodeTextFrame(text, version);
            // Language, then an empty descriptor: a lone zero byte in version 4, elsewhere the
            // byte order mark FF FE and a two-byte terminator. The text follows without its own
            // encoding byte, which already stands first.
            Bytes body{encoded[0], 'e', 'n', 'g'};
            if (version == 4) body.push_back(0);
            else body.insert(body.end(), {0xFF, 0xFE, 0, 0});
            body.insert(body.end(), encoded.begin() + 1, encoded.end());
            frame("COMM", body);
        } else {
            frame(field.name == "year" && version != 4 ? "TYER" : field.frameKey, lib::encodeTextFrame(text, version));
        }
    }
}

void EditApplication::writeCustomFrames() {
    for (const auto& edit : customEdits_) {
        if (!edit.values.empty()) frame("TXXX", userTextBody(edit.name, lib::joinValues(edit.values), tag_.version));
    }
}

// Pictures come out in the order of the artwork array, copied and new ones mixed. The byte limit
// here sums the data of new pictures only; copied ones count just towards the size of the whole
// tag.
Status EditApplication::writePictureFrames() {
    if (!artwork_) return Done{};
    size_t newBytes = 0;
    for (size_t i = 0; i < artwork_->size(); ++i) {
        const Value& entry = (*artwork_)[i];
        if (const auto position = entrySources_[i]) {
            // Positions come from the snapshot, which the caller may supply, so they are checked
            // against this tag before indexing.
            if (*position >= tag_.frames.size()) return fail("Unknown picture source");
            const Bytes& raw = tag_.frames[*position].raw;
            body_.insert(body_.end(), raw.begin(), raw.end());
            ++frames_;
            continue;
        }
        auto picture = parse_picture_edit(entry);
        if (!picture) return picture.failure();
        newBytes += picture->data.size();
        if (newBytes > kMaxNewPictureBytes) return fail("Artwork exceeds 16 MiB");
        const Bytes description = lib::encodeTextFrame(picture->description, tag_.version);
        Bytes body;
        // The encoding byte is already counted in description; the MIME terminator, the type byte
        // and a terminator of one or two bytes add at most 4, so 5 is enough.
        body.reserve(picture->mime.size() + description.size() + picture->data.size() + 5);
        body.push_back(description[0]);
        body.insert(body.end(), picture->mime.begin(), picture->mime.end());
        body.push_back(0);
        body.push_back(picture->type);
        body.insert(body.end(), description.begin() + 1, description.end());
        appendTerminator(body, tag_.version);
        body.insert(body.end(), picture->data.begin(), picture->data.end());
        frame("APIC", body);
    }
    return Done{};
}

// All reading steps run before the first write, and their order matters: readValueLists looks for
// clashes in what readStandardFields collected, and checkFlags needs the field edits of both.
Outcome<Bytes> EditApplication::run() {
    for (auto step : {&EditApplication::readStandardFields, &EditApplication::readValueLists,
                      &EditApplication::readCustomFields, &EditApplication::checkFlags, &EditApplication::readArtwork,
                      &EditApplication::readPlans}) {
        if (auto status = (this->*step)(); !status) return status.failure();
    }
    // The header goes in front at the end; the body is never copied.
    body_.reserve(static_cast<size_t>(std::max<uint64_t>(tag_.tagSize, 10)) + 65536);
    // Ten zero bytes hold the header's place; assign keeps the reserved capacity.
    body_.assign(10, 0);
    if (auto kept = writeKeptFrames(); !kept) return kept.failure();
    writeFieldFrames();
    writeCustomFrames();
    if (auto pictures = writePictureFrames(); !pictures) return pictures.failure();
    for (const auto* plan : {&chapterPlan_, &lyricPlan_}) {
        for (const auto& draft : plan->newFrames) frame(draft.id, draft.body);
    }
    // A tag that had chapter frames is padded with zeros back to its old length when it would
    // shrink: with tagSize 4096 and 3000 bytes written, 1096 zeros are added and the header states
    // 4086. This must precede the length computation, as padding counts in the header's size.
    if (std::any_of(tag_.frames.begin(), tag_.frames.end(), chapters::isChapterFrame) && tag_.tagSize >= 10 &&
        body_.size() < tag_.tagSize)
        body_.resize(tag_.tagSize, 0);
    const size_t bodyLength = body_.size() - 10;
    // The limit lies well below the 268435455 that four 7-bit size bytes can hold, so the
    // narrowing cast below loses nothing.
    if (bodyLength > kMaxTagBody) return fail("Rewritten tag exceeds 16 MiB");
    if (frames_ > lib::kMaxFrames) return fail("Rewritten tag exceeds 65536 frames");
    Bytes header{'I', 'D', '3', static_cast<uint8_t>(tag_.version), 0, 0};
    lib::appendSyncsafe(header, static_cast<uint32_t>(bodyLength));
    std::copy(header.begin(), header.end(), body_.begin());
    return std::move(body_);
}

}  // namespace

void write_frame(Bytes& out, std::string_view id, ByteSpan body, int version) {
    lib::appendFrame(out, id, body, 0, version);
}

Outcome<Bytes> apply_edits(const lib::ParsedId3Tag& tag, const Value& edits, const Value& snapshot) {
    if (!edits.is_object()) return fail("Edits must be an object");
    return EditApplication(tag, edits, snapshot).run();
}

Outcome<Bytes> apply_edits(const lib::ParsedId3Tag& tag, const Value& edits) {
    // The result of inspect_tag is a temporary that lasts until the call returns, long enough for
    // the reference kept inside.
    return apply_edits(tag, edits, inspect_tag(tag));
}

}  // namespace tagsmith::rich
