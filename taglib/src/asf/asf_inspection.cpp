/*
 * Builds one structured document from a parsed ASF header. Attributes from the whole object tree
 * are gathered once and sorted by precedence, and the field, custom and raw lists are taken from
 * that sorted copy; pictures are collected separately by name. Whether a name may be edited is
 * decided by native_values on the object tree itself, so a value can be shown and still not be
 * writable. Values without a text form and malformed pictures become placeholders or warnings and
 * do not fail the call.
 */
#include "asf/asf_inspection.h"

#include <set>

#include "asf/attribute_selection.h"
#include "asf/header_reader.h"
#include "asf/little_endian.h"
#include "asf/utf16_text.h"
#include "rich/custom_name.h"
#include "rich/picture_json.h"
#include "rich/value_list.h"
#include "unicode/case_mapping.h"
#include "unicode/code_points.h"

namespace tagsmith::asf {

namespace {

using structured::Value;

// Bounds the raw and custom lists to the first 512 attributes in precedence order; the known
// fields are still computed from the full list.
constexpr size_t kMaxListed = 512;
constexpr size_t kMaxPictures = 64;
constexpr size_t kMaxFieldCharacters = 65536;
constexpr size_t kMaxShownCharacters = 1024;

std::string cut(std::string_view text, size_t characters) { return std::string(unicode::firstCharacters(text, characters)); }

// Texts of the attributes named name, in the list's order, without empty
// texts and values that have no text form.
std::vector<std::string> texts(const std::vector<AsfAttribute>& attributes, std::string_view name, bool withScoped) {
    std::vector<std::string> out;
    for (const auto& attribute : attributes) {
        // Known fields leave scoped attributes out, while custom entries pass true and show them
        // as well.
        if (!names_equal(attribute.name, name) || (!withScoped && attribute.scoped())) continue;
        auto text = value_text(attribute);
        if (text && !text->empty()) out.push_back(std::move(*text));
    }
    return out;
}

// The number of values and the length of each are capped, so this list can be shorter than what
// the header stores.
Value valueList(const std::vector<std::string>& values) {
    Value list = Value::array();
    for (size_t i = 0; i < values.size() && i < rich::kMaxValues; ++i) {
        list.push_back(cut(values[i], rich::kMaxValueCharacters));
    }
    return list;
}

std::string shownValue(const AsfAttribute& attribute) {
    auto text = value_text(attribute);
    return text ? cut(*text, kMaxShownCharacters) : "[non-text]";
}

Value rawEntry(const AsfAttribute& attribute) {
    Value entry = Value::object();
    structured::appendMember(entry, "key", attribute.name);
    structured::appendMember(entry, "value", shownValue(attribute));
    structured::appendMember(entry, "size", static_cast<uint64_t>(attribute.value.size()));
    structured::appendMember(entry, "dataType", attribute.data_type);
    structured::appendMember(entry, "stream", attribute.stream);
    structured::appendMember(entry, "language", attribute.language);
    // Stricter than the check for known fields: a year stored as type 3 is read only as a raw
    // entry, although its field can still be writable.
    structured::appendMember(entry, "readOnly", attribute.scoped() || attribute.data_type != 0);
    return entry;
}

Outcome<Value> pictureEntry(const AsfAttribute& attribute, uint64_t index) {
    const auto& v = attribute.value;
    // Nine bytes is the smallest record: one type byte, a four-byte data length and two empty
    // strings of one zero unit each.
    if (attribute.data_type != 1 || v.size() < 9) return fail("Invalid ASF picture record");
    if (v[0] > 20) return fail("Unknown ASF picture type");
    const uint32_t length = dword_at(v, 1);
    // The strings start right after the type byte and the length, at offset 5, and each read moves
    // the cursor to the start of the next part.
    size_t cursor = 5;
    auto mime = read_picture_string(v, cursor);
    if (!mime) return mime.failure();
    auto description = read_picture_string(v, cursor);
    if (!description) return description.failure();
    // The data must fill the rest of the value exactly. In a nine-byte record the cursor goes 5,
    // 7, 9, so the only valid length is 0.
    if (v.size() - cursor != length) return fail("ASF picture data-length mismatch");
    Value entry = rich::picture_json(*mime, v[0], *description, ByteSpan(v).subspan(cursor), index);
    if (attribute.scoped()) entry["readOnly"] = true;
    return entry;
}

}  // namespace

// The scan moves in whole units from the cursor, so two zero bytes that belong to neighbouring
// units do not end the string: in 41 00 00 42 the zeros straddle two units and are passed over.
// The cursor moves only on success; after a failure it still points at the start of the string.
Outcome<std::string> read_picture_string(ByteSpan value, size_t& cursor) {
    for (size_t at = cursor; at + 1 < value.size(); at += 2) {
        if (value[at] == 0 && value[at + 1] == 0) {
            auto text = decode_utf16(value.subspan(cursor, at - cursor));
            if (!text) return text.failure();
            cursor = at + 2;
            return text;
        }
    }
    return fail("Truncated ASF picture string");
}

Outcome<Value> inspect(const AsfHeader& header) {
    auto attributes = all_attributes(header.objects);
    sort_by_precedence(attributes);
    const bool readOnly = header.read_only;
    Value warnings = Value::array();
    for (const auto& warning : header.warnings) warnings.push_back(warning);

    Value fields = Value::object();
    Value multiple = Value::object();
    Value writable = Value::array();
    Value multiWritable = Value::array();
    for (const auto& field : field_table()) {
        const auto values = texts(attributes, field.native, false);
        // The list is sorted, so the front is the value with the highest precedence; a Content
        // Description title wins over one in the Metadata Library. A field without values is shown
        // as an empty string.
        structured::appendMember(fields, field.key, values.empty() ? std::string() : cut(values.front(), kMaxFieldCharacters));
        structured::appendMember(multiple, field.key, valueList(values));
        // native_values looks at scoped and typed attributes that texts has skipped or converted,
        // so one such attribute makes the field read only even when a normal value is shown.
        if (!readOnly && native_values(header.objects, field.native, field.numeric)) {
            writable.push_back(field.key);
            if (field.multi) multiWritable.push_back(field.key);
        } else {
            warnings.push_back(std::string(field.key) + ": scoped/typed or over-limit ASF values; read only");
        }
        if (values.size() >= 2) warnings.push_back(std::string(field.key) + ": multiple values; use Values to retain every entry");
    }

    Value raw = Value::array();
    Value custom = Value::array();
    std::set<std::string> seen;
    for (size_t i = 0; i < attributes.size() && i < kMaxListed; ++i) {
        const auto& attribute = attributes[i];
        raw.push_back(rawEntry(attribute));
        // Names differing only in case form one custom entry, placed and spelled like the first
        // attribute. Reserved names are skipped because the fields and artwork cover them.
        if (is_reserved_name(attribute.name) || !seen.insert(unicode::toLowerCase(attribute.name)).second) continue;
        Value entry = Value::object();
        structured::appendMember(entry, "key", attribute.name);
        structured::appendMember(entry, "values", valueList(texts(attributes, attribute.name, true)));
        structured::appendMember(entry, "value", shownValue(attribute));
        // Numeric types are not accepted for custom names, so a custom attribute of type 3 is
        // listed but read only.
        structured::appendMember(entry, "readOnly", readOnly || !rich::validate_custom_name(attribute.name) ||
                                                        !native_values(header.objects, attribute.name, false));
        custom.push_back(std::move(entry));
    }

    auto pictures = attributes_named(header.objects, "WM/Picture");
    sort_by_precedence(pictures);
    if (pictures.size() > kMaxPictures) return fail("ASF exceeds 64 pictures");
    // One scoped or unreadable picture turns this off for the whole artwork list, not just for
    // that picture.
    bool artworkWritable = !readOnly;
    Value artwork = Value::array();
    for (size_t i = 0; i < pictures.size(); ++i) {
        // The index is the position in the sorted list, with unreadable pictures counted: if
        // picture 1 is skipped, the next entry still has index 2.
        auto entry = pictureEntry(pictures[i], i);
        if (!entry) {
            warnings.push_back("WM/Picture: " + entry.error() + "; retained without editing");
            artworkWritable = false;
            continue;
        }
        if ((*entry)["readOnly"] == true) artworkWritable = false;
        artwork.push_back(std::move(*entry));
    }

    Value document = Value::object();
    structured::appendMember(document, "ok", true);
    structured::appendMember(document, "format", "Asf");
    structured::appendMember(document, "tagType", "Asf");
    structured::appendMember(document, "fields", std::move(fields));
    structured::appendMember(document, "multiple", std::move(multiple));
    structured::appendMember(document, "writableFields", std::move(writable));
    structured::appendMember(document, "multiWritableFields", std::move(multiWritable));
    structured::appendMember(document, "customNameStyle", "asf");
    structured::appendMember(document, "reservedCustomNames", Value(reserved_names()));
    structured::appendMember(document, "custom", std::move(custom));
    structured::appendMember(document, "customWritable", !readOnly);
    structured::appendMember(document, "customMultiple", true);
    structured::appendMember(document, "artwork", std::move(artwork));
    structured::appendMember(document, "artworkWritable", artworkWritable);
    structured::appendMember(document, "raw", std::move(raw));
    structured::appendMember(document, "warnings", std::move(warnings));
    structured::appendMember(document, "sourceReadOnly", readOnly);
    return document;
}

}  // namespace tagsmith::asf
