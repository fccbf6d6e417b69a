/*
 * Describes an item list as the inspection document and decides which summary fields an edit may
 * replace. A fixed table ties each summary field to an item identity; tag_view uses it to
 * translate items into the tag that the shared summary builders read, and field_supported uses it
 * to judge the native data. The document takes its fields from that tag, but its raw and custom
 * entries straight from the items. Bounds are checked before anything is built, and the read-only
 * mark is applied to a finished document. No state is kept between calls.
 */
#include "mp4/ilst_inspection.h"

#include <array>
#include <cstring>

#include "media/summary_fields.h"
#include "mp4/box_walk.h"
#include "mp4/item_rules.h"
#include "rich/picture_json.h"

namespace tagsmith::ilst {

namespace {

using structured::Value;

struct FieldKey {
    std::string_view field;
    // The literals in the table are split after \xA9 because a hex escape runs on while hex digits
    // follow: in an unsplit "\xA9ART" the A would join the escape.
    const char* code;      // four bytes, or null
    const char* freeform;  // name under the default namespace, or null
};

// Row for row the summary field table.
constexpr std::array<FieldKey, 22> kFieldKeys = {{
    {"title", "\xA9" "nam", nullptr}, {"artist", "\xA9" "ART", nullptr}, {"album", "\xA9" "alb", nullptr},
    {"year", "\xA9" "day", nullptr}, {"track", "trkn", nullptr}, {"genre", "\xA9" "gen", nullptr},
    {"comment", "\xA9" "cmt", nullptr}, {"albumArtist", "aART", nullptr}, {"composer", "\xA9" "wrt", nullptr},
    {"conductor", nullptr, "CONDUCTOR"}, {"lyricist", nullptr, "LYRICIST"}, {"publisher", nullptr, nullptr},
    {"copyright", "cprt", nullptr}, {"language", nullptr, "LANGUAGE"}, {"disc", "disk", nullptr},
    {"isrc", nullptr, "ISRC"}, {"key", nullptr, "initialkey"}, {"bpm", "tmpo", nullptr},
    {"grouping", "\xA9" "grp", nullptr}, {"subtitle", nullptr, "SUBTITLE"}, {"catalog", nullptr, "CATALOGNUMBER"},
    {"barcode", nullptr, "BARCODE"},
}};

// Every tag but Vorbis comments reads bpm as an integer.
const media::KeyTable& summary_table() { return media::key_table(media::TagType::Id3v2); }

// A freeform name is looked at first, then the code; with neither, as for publisher, there is no
// identity. Exactly four bytes are copied, so a code in the table must not be shorter.
std::optional<Mp4ItemIdentity> identity_of(const FieldKey& key) {
    if (key.freeform) return Mp4ItemIdentity::custom(std::string(kDefaultNamespace), key.freeform);
    if (!key.code) return std::nullopt;
    Mp4ItemIdentity identity;
    std::memcpy(identity.code.data(), key.code, 4);
    return identity;
}

// The first match wins. The pointer leads into the list and does not outlive a change to it.
const Mp4Item* find_item(const Mp4Items& items, const Mp4ItemIdentity& identity) {
    for (const auto& item : items) {
        if (item.identity == identity) return &item;
    }
    return nullptr;
}

// Signed values come back as their 32-bit pattern, -1 as 4294967295. A caller that needs the sign
// must look at the kind of the value again, as tag_view does.
std::optional<uint32_t> integer_of(const Mp4ItemValue& value) {
    if (auto* v = std::get_if<SignedValue>(&value)) return static_cast<uint32_t>(v->value);
    if (auto* v = std::get_if<UnsignedValue>(&value)) return v->value;
    return std::nullopt;
}

// The reverse of picture_code in the edits. The empty string also serves value_type_code as the
// test for an unknown picture code.
std::string picture_mime(uint32_t code) {
    switch (code) {
        case 13: return "image/jpeg";
        case 14: return "image/png";
        case 27: return "image/bmp";
        case 12: return "image/gif";
        default: return "";
    }
}

// The code reported for a value, later named by data_type_name. Integers give 21 or 22 whatever
// their width, and a picture with a code that has no MIME type here gives 0, shown as "Reserved".
uint32_t value_type_code(const Mp4ItemValue& value) {
    struct Code {
        uint32_t operator()(const TextValue&) const { return 1; }
        uint32_t operator()(const Utf16TextValue&) const { return 2; }
        uint32_t operator()(const PictureValue& v) const { return picture_mime(v.typeCode).empty() ? 0 : v.typeCode; }
        uint32_t operator()(const SignedValue&) const { return 21; }
        uint32_t operator()(const UnsignedValue&) const { return 22; }
        uint32_t operator()(const OtherValue& v) const { return v.typeCode; }
    };
    return std::visit(Code{}, value);
}

// Values that are not text are passed over and do not count towards the limit of 64, so positions
// here need not match those in the item.
Value cut_texts(const Mp4Item& item, size_t characters) {
    Value values = Value::array();
    for (const auto& value : item.values) {
        const std::string* text = value_text(value);
        if (!text) continue;
        if (values.size() == 64) break;
        values.push_back(std::string(media::first_characters(*text, characters)));
    }
    return values;
}

// The first text, not the first value: a leading binary value is skipped. An item without text, or
// without values, gives the placeholder.
std::string first_text(const Mp4Item& item) {
    for (const auto& value : item.values) {
        if (const std::string* text = value_text(value)) return std::string(media::first_characters(*text, 1024));
    }
    return "[non-text]";
}

// The lists are cut but nativeValueCount is not. An item with 70 values, the first 2 binary, shows
// 64 types (2 of them binary), 64 texts and a count of 70.
Value raw_entry(const Mp4Item& item) {
    Value entry = Value::object();
    Value types = Value::array();
    for (size_t i = 0; i < item.values.size() && i < 64; ++i) types.push_back(data_type_name(value_type_code(item.values[i])));
    structured::appendMember(entry, "key", item_name_text(item.identity));
    structured::appendMember(entry, "values", cut_texts(item, 1024));
    structured::appendMember(entry, "value", first_text(item));
    structured::appendMember(entry, "dataTypes", std::move(types));
    structured::appendMember(entry, "nativeValueCount", static_cast<uint64_t>(item.values.size()));
    structured::appendMember(entry, "readOnly", !item_text_values(item).ok());
    return entry;
}

Value custom_entry(const Mp4Item& item) {
    const auto& id = item.identity;
    const std::string full = item_name_text(id);
    // The short name is used only where parse_custom_name would lead it back to the same item. It
    // refuses a colon in a plain name, so a name like "a:b" keeps the full form even in the
    // default namespace.
    const std::string key = id.nameSpace == kDefaultNamespace && id.name.find(':') == std::string::npos ? id.name : full;
    Value entry = Value::object();
    structured::appendMember(entry, "key", key);
    structured::appendMember(entry, "nativeKey", full);
    structured::appendMember(entry, "value", first_text(item));
    structured::appendMember(entry, "values", cut_texts(item, 4096));
    // The key must parse too: an item whose name has edge spaces is read only even when its values
    // are plain text, as no edit could address it.
    structured::appendMember(entry, "readOnly", !parse_custom_name(key).ok() || !item_text_values(item).ok());
    return entry;
}

Outcome<Value> artwork(const Mp4Items& items) {
    Value pictures = Value::array();
    const Mp4Item* covr = find_item(items, Mp4ItemIdentity::fourcc("covr"));
    if (!covr) return pictures;
    for (const auto& value : covr->values) {
        auto* picture = std::get_if<PictureValue>(&value);
        if (!picture) continue;
        // A 65th picture fails the whole inspection. Cutting the list would let an edit sent back
        // from it drop the rest, since artwork is replaced as a whole.
        if (pictures.size() == 64) return fail("Embedded artwork exceeds 64 pictures");
        pictures.push_back(rich::picture_json(picture_mime(picture->typeCode), 0, "", picture->data, pictures.size()));
    }
    return pictures;
}

Value names(const std::vector<std::string_view>& list) {
    Value array = Value::array();
    for (auto name : list) array.push_back(std::string(name));
    return array;
}

}  // namespace

// Unknown fields and publisher both give none, so callers must test the result, or field_supported
// first, before dereferencing it.
std::optional<Mp4ItemIdentity> field_item_key(std::string_view field) {
    for (const auto& key : kFieldKeys) {
        if (key.field == field) return identity_of(key);
    }
    return std::nullopt;
}

// An edit replaces the whole item, so the answer is true only where its present data fits what the
// field can show. A missing item counts as supported, since it can be created; a field without a
// key does not.
bool field_supported(const Mp4Items& items, std::string_view field) {
    auto identity = field_item_key(field);
    if (!identity) return false;
    const Mp4Item* item = find_item(items, *identity);
    if (!item) return true;
    if (field == "bpm") return item->values.size() == 1 && integer_of(item->values[0]).has_value();
    if (field == "track" || field == "disc") {
        if (item->values.size() != 1) return false;
        auto* other = std::get_if<OtherValue>(&item->values[0]);
        // Disc numbers may also lack the two closing bytes, hence 6. An edit then writes 8.
        return other && (other->data.size() == 8 || (field == "disc" && other->data.size() == 6));
    }
    return item_text_values(*item).ok();
}

media::MediaTag tag_view(const Mp4Items& items) {
    using media::ItemKind;
    media::MediaTag tag;
    const auto& table = summary_table();
    for (const auto& item : items) {
        // The row number indexes both tables, so a row added or moved in one must be added or
        // moved in the other, or values land under the wrong kind.
        for (size_t row = 0; row < kFieldKeys.size(); ++row) {
            auto identity = identity_of(kFieldKeys[row]);
            if (!identity || !(*identity == item.identity)) continue;
            const ItemKind kind = table[row].kind;
            for (const auto& value : item.values) {
                if (kind == ItemKind::TrackNumber || kind == ItemKind::DiscNumber) {
                    auto* pair = std::get_if<OtherValue>(&value);
                    // The number sits in bytes 2 and 3; shorter data is left out, not read past
                    // its end.
                    if (!pair || pair->data.size() < 4) continue;
                    tag.add(kind, std::to_string(read_be(pair->data.data() + 2, 2)));
                    // The bytes 00 00 00 03 00 0C 00 00 give number 3 and total 12. A total of 0,
                    // or data too short for one, adds no total, while a number of 0 is still added
                    // as "0".
                    const uint64_t total = pair->data.size() >= 6 ? read_be(pair->data.data() + 4, 2) : 0;
                    if (total != 0) {
                        tag.add(kind == ItemKind::TrackNumber ? ItemKind::TrackTotal : ItemKind::DiscTotal,
                                std::to_string(total));
                    }
                } else if (kind == ItemKind::IntegerBpm) {
                    if (auto number = integer_of(value)) {
                        const bool isSigned = std::holds_alternative<SignedValue>(value);
                        // Restores the sign that integer_of dropped, so a signed -1 is not shown
                        // as 4294967295.
                        tag.add(kind, isSigned ? std::to_string(static_cast<int32_t>(*number)) : std::to_string(*number));
                    }
                } else if (const std::string* text = value_text(value)) {
                    tag.add(kind, *text);
                }
            }
        }
    }
    return tag;
}

// The edits compare incoming texts with this result to find the unchanged ones, so it must agree
// with the "fields" member of inspect; both use the same table and tag.
structured::Value summary_texts(const Mp4Items& items) {
    const auto tag = tag_view(items);
    return media::summary_fields(summary_table(), &tag);
}

// Fails as a whole on items over the bounds or on too many pictures; other data it cannot edit is
// reported through readOnly members and warnings.
Outcome<structured::Value> inspect(const Mp4Items& items) {
    if (auto bounded = check_item_bounds(items); !bounded) return bounded.failure();
    const auto tag = tag_view(items);
    const auto& table = summary_table();
    Value multiple = media::collect_field_map(table, &tag);

    std::vector<std::string_view> writable, multiWritable;
    for (const auto& row : table) {
        if (row.multiple && field_supported(items, row.name)) multiWritable.push_back(row.name);
    }
    for (const auto& row : table) {
        if (field_supported(items, row.name)) writable.push_back(row.name);
    }

    Value raw = Value::array();
    Value custom = Value::array();
    // The limit counts items, not custom entries, so a custom item after the 512th is not listed.
    // Reserved freeform items appear under raw only, because their dedicated fields own them.
    for (size_t i = 0; i < items.size() && i < 512; ++i) {
        raw.push_back(raw_entry(items[i]));
        if (items[i].identity.freeform && !is_reserved_freeform(items[i].identity)) custom.push_back(custom_entry(items[i]));
    }

    Value warnings = Value::array();
    for (const auto& row : table) {
        const std::string name(row.name);
        // The key test keeps publisher quiet: it is never supported, and would otherwise raise a
        // warning for every file.
        if (field_item_key(row.name) && !field_supported(items, row.name))
            warnings.push_back(name + ": unsupported/over-limit native data; read only");
        // Has to run before multiple is moved into the document below.
        if (multiple[name].size() > 1) warnings.push_back(name + ": multiple values; use Values to retain every entry");
    }

    auto pictures = artwork(items);
    if (!pictures) return pictures.failure();

    Value reserved = Value::array();
    // Both spellings are listed because parse_custom_name refuses both; the 40 names give 80
    // entries.
    for (auto name : reserved_freeform_names()) {
        reserved.push_back("----:" + std::string(kDefaultNamespace) + ":" + std::string(name));
        reserved.push_back(std::string(name));
    }

    Value document = Value::object();
    structured::appendMember(document, "ok", true);
    structured::appendMember(document, "format", "Mp4");
    structured::appendMember(document, "tagType", "Mp4Ilst");
    structured::appendMember(document, "fields", media::summary_fields(table, &tag));
    structured::appendMember(document, "multiple", std::move(multiple));
    structured::appendMember(document, "writableFields", names(writable));
    structured::appendMember(document, "multiWritableFields", names(multiWritable));
    structured::appendMember(document, "customNameStyle", "mp4");
    structured::appendMember(document, "customNameHint", "Name or ----:namespace:name (case sensitive)");
    structured::appendMember(document, "reservedCustomNames", std::move(reserved));
    structured::appendMember(document, "custom", std::move(custom));
    structured::appendMember(document, "customWritable", true);
    structured::appendMember(document, "customMultiple", true);
    structured::appendMember(document, "artwork", std::move(*pictures));
    structured::appendMember(document, "artworkWritable", true);
    structured::appendMember(document, "raw", std::move(raw));
    structured::appendMember(document, "warnings", std::move(warnings));
    return document;
}

// Needs a document made by inspect, since it overwrites members and extends the warnings array
// found there. Fields, raw and artwork stay readable; only the permissions are withdrawn.
void mark_read_only_source(structured::Value& document) {
    document["writableFields"] = Value::array();
    document["multiWritableFields"] = Value::array();
    document["customWritable"] = false;
    document["artworkWritable"] = false;
    document["warnings"].push_back(
        "Localized/flagged or unmodeled MP4 child data is read only. Unchanged copies keep exact bytes; editing is "
        "unavailable until its preserving adapter exists.");
    structured::appendMember(document, "sourceReadOnly", true);
}

}  // namespace tagsmith::ilst
