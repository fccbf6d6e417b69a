// asf::apply_edits (declared with the other container seams): the edit
// document applied to the parsed header, the Header object rewritten in
// place and read back.
#include <algorithm>
#include <set>

#include "asf/asf_inspection.h"
#include "asf/attribute_placement.h"
#include "asf/attribute_selection.h"
#include "asf/header_reader.h"
#include "asf/header_writer.h"
#include "asf/little_endian.h"
#include "media/native_modules.h"
#include "rich/custom_name.h"
#include "rich/picture_record.h"
#include "rich/value_list.h"
#include "structured/value_equality.h"
#include "unicode/case_mapping.h"

namespace tagsmith::asf {

namespace {

using structured::Value;

constexpr size_t kMaxFieldBytes = 65536;
constexpr size_t kMaxCustomEdits = 128;
constexpr size_t kMaxPictures = 64;

// Looks up the key used in edit documents, not the native attribute name. Null means that the
// table has no such field.
const AsfField* findField(std::string_view key) {
    for (const auto& field : field_table()) {
        if (key == field.key) return &field;
    }
    return nullptr;
}

// Runs before the header is changed, so a misspelt key or a single-value field under "__values"
// fails with nothing edited. The shape of "__artwork" is left to editPictures.
Status checkShape(const Value& edits) {
    if (!edits.is_object()) return fail("Edits must be an object");
    for (const auto& [key, value] : edits.items()) {
        if (!findField(key) && key != "__values" && key != "__custom" && key != "__artwork") {
            return fail("Unknown ASF edit field");
        }
    }
    for (const char* key : {"__values", "__custom"}) {
        if (const auto* member = structured::findMember(edits, key); member && !member->is_object()) {
            return fail(std::string(key) + " must be an object");
        }
    }
    if (const auto* values = structured::findMember(edits, "__values")) {
        for (const auto& [key, list] : values->items()) {
            const auto* field = findField(key);
            if (!field || !field->multi) return fail("Unknown ASF multiple-value field");
        }
    }
    return Done{};
}

// The inspected value must describe the header before any edit, since plain texts are compared
// with it. A field listed in "__values" ignores its plain edit.
Status editFields(AsfHeader& header, const Value& edits, const Value& inspected) {
    const Value* valuesOf = structured::findMember(edits, "__values");
    for (const auto& field : field_table()) {
        std::vector<std::string> wanted;
        if (const Value* list = valuesOf ? structured::findMember(*valuesOf, field.key) : nullptr) {
            auto parsed = rich::parse_value_list(*list);
            if (!parsed) return parsed.failure();
            wanted = std::move(*parsed);
        } else if (const Value* plain = structured::findMember(edits, field.key)) {
            if (!plain->is_string()) return fail("Fields must be strings");
            const auto& text = plain->get_ref<const std::string&>();
            if (text.size() > kMaxFieldBytes || text.find('\0') != std::string::npos) return fail("Invalid ASF field");
            // Text equal to what inspection reported is no edit, whatever native values lie behind
            // it. Going on would replace those values with this one string.
            if (text == inspected["fields"][field.key]) continue;
            // Empty text leaves the wanted list empty instead of holding one empty string, so it
            // equals the current list when the field has no values.
            if (!text.empty()) wanted.push_back(text);
        } else {
            continue;
        }
        auto current = native_values(header.objects, field.native, field.numeric);
        if (!current) return current.failure();
        // Coming before the protection test, this lets a read-only file accept edits that ask for
        // what it already holds.
        if (*current == wanted) continue;
        if (header.read_only) return fail("Protected/unmodeled ASF is read only");
        if (auto set = set_attribute_values(header.objects, field.native, wanted); !set) return set;
    }
    return Done{};
}

// An unchanged list is skipped before the read-only test, as for the fields, but name errors are
// reported even if the values would change nothing.
Status editCustom(AsfHeader& header, const Value& custom) {
    if (custom.size() > kMaxCustomEdits) return fail("At most 128 custom edits are supported");
    std::set<std::string> seen;
    for (const auto& [name, list] : custom.items()) {
        if (auto valid = rich::validate_custom_name(name); !valid) return valid;
        // Names are folded by Unicode lower case before the duplicate test, so "Mood" and "MOOD"
        // in one document fail instead of the later one winning.
        if (is_reserved_name(name) || !seen.insert(unicode::toLowerCase(name)).second) {
            return fail("Reserved/duplicate ASF custom name");
        }
        auto wanted = rich::parse_value_list(list);
        if (!wanted) return wanted.failure();
        auto current = native_values(header.objects, name, false);
        if (!current) return current.failure();
        if (*current == *wanted) continue;
        if (header.read_only) return fail("ASF is read only");
        if (auto set = set_attribute_values(header.objects, name, *wanted); !set) return set;
    }
    return Done{};
}

// A list equal to the inspected one is accepted even where artwork cannot be written. An empty
// array that differs from the inspected list removes the pictures.
Status editPictures(AsfHeader& header, const Value& artwork, const Value& inspected) {
    if (structured::sameValue(artwork, inspected["artwork"])) return Done{};
    if (inspected["artworkWritable"] != true) return fail("ASF native artwork is read only");
    if (!artwork.is_array()) return fail("Artwork must be an array");
    if (artwork.size() > kMaxPictures) return fail("At most 64 pictures are supported");
    std::vector<AsfAttribute> pictures;
    // All entries are parsed and encoded before the old pictures are removed, so a bad one fails
    // with the header's pictures intact.
    for (const auto& entry : artwork) {
        auto picture = rich::parse_picture_edit(entry);
        if (!picture) return picture.failure();
        auto attribute = encode_attribute("WM/Picture", 1, encode_picture_value(*picture), AsfAttributeSource::MetadataLibrary);
        if (!attribute) return attribute.failure();
        pictures.push_back(std::move(*attribute));
    }
    remove_attribute(header.objects, "WM/Picture");
    // Appending in array order keeps the pictures in the order of the edit.
    for (auto& picture : pictures) append_attribute(header.objects, std::move(picture));
    return Done{};
}

// The file size field of the first File Properties object.
void setFileSize(AsfHeader& header, uint64_t size) {
    for (auto& object : header.objects) {
        if (object.guid != guids::kFileProperties) continue;
        // The object must carry a raw body, since std::get throws for another alternative.
        auto& bytes = std::get<RawBody>(object.body).bytes;
        Bytes field;
        put_qword(field, size);
        // The first 16 bytes of the body are the File ID, and the 8-byte file size follows at
        // bytes 16 to 23. The body must be long enough to hold them.
        std::copy(field.begin(), field.end(), bytes.begin() + 16);
        return;
    }
}

// The header is built twice because it contains the length of the whole file, which is not known
// until the header's own size is. The length field has a fixed width, so filling it in does not
// alter that size.
Outcome<Value> rewrite(const media::CallerStream& stream, AsfHeader& header, uint64_t oldSize) {
    auto length = stream.length();
    if (!length) return length.failure();
    auto sized = build_header(header);
    if (!sized) return sized.failure();
    // A file of 1000000 bytes whose header grows from 5000 to 5200 becomes 1000200 bytes.
    // Subtracting the old size first keeps the unsigned arithmetic from going below zero.
    const uint64_t newLength = *length - oldSize + sized->size();
    if (newLength > media::kMaxStreamLength) return fail("Edited ASF exceeds 4 GiB");
    setFileSize(header, newLength);
    auto bytes = build_header(header);
    if (!bytes) return bytes.failure();
    // Replaces exactly the old header at the front of the stream. The size passed in must be that
    // of the header as read, not as edited.
    if (auto replaced = stream.replace_span(0, oldSize, *bytes); !replaced) return replaced.failure();
    auto reread = read_header(stream);
    if (!reread) return reread.failure();
    // The stream has already been changed by now, so on failure it must not be taken for the
    // original file.
    if (reread->header_bytes != *bytes) return fail("Complete ASF header readback mismatch; do not publish staging");
    auto final = read_header(stream);
    if (!final) return final.failure();
    // The result describes what was read back from the stream, not the header held in memory.
    return inspect(final->header);
}

}  // namespace

Outcome<structured::Value> apply_edits(const media::CallerStream& stream, const structured::Value* edits) {
    auto file = read_header(stream);
    if (!file) return file.failure();
    AsfHeader& header = file->header;
    if (edits == nullptr) return inspect(header);
    // The edits work directly on header, so this copy is what shows afterwards whether they made a
    // difference.
    const AsfHeader kept = header;
    if (auto shape = checkShape(*edits); !shape) return shape.failure();
    // Taken once, before the edits, and used for both fields and pictures. Inspecting again
    // between the steps would compare the artwork with an already edited header.
    auto inspected = inspect(header);
    if (!inspected) return inspected.failure();
    if (auto fields = editFields(header, *edits, *inspected); !fields) return fields.failure();
    if (const auto* custom = structured::findMember(*edits, "__custom")) {
        if (auto edited = editCustom(header, *custom); !edited) return edited.failure();
    }
    if (const auto* artwork = structured::findMember(*edits, "__artwork")) {
        if (auto edited = editPictures(header, *artwork, *inspected); !edited) return edited.failure();
    }
    // A header that cannot be built fails here, before the stream is written and even if the edits
    // changed nothing.
    if (auto built = build_header(header); !built) return built.failure();
    // The outcome is compared, not the requests, so edits that cancel out or repeat existing
    // values leave the stream unwritten.
    if (header.read_only == kept.read_only && header.reserved == kept.reserved && header.warnings == kept.warnings &&
        objects_equal(header.objects, kept.objects)) {
        return inspect(header);
    }
    return rewrite(stream, header, file->header_bytes.size());
}

}  // namespace tagsmith::asf
