/*
 * Turns a MediaFile into the JSON inspection document and holds the list builders and the name
 * check used for it. The reported tag, primary or else secondary, supplies fields, artwork, raw
 * items and value lists, while the custom entries come straight from the Vorbis block. Rows of the
 * key table and entries of the field lists share one index, so both must come from the same table.
 * Without a tag the document keeps its members, with empty texts and lists.
 */
#include "media/media_inspection.h"
#include "unicode/ascii_case.h"

#include <algorithm>
#include <set>

#include "media/summary_fields.h"
#include "media/vorbis_comment_io.h"
#include "rich/custom_name.h"
#include "rich/picture_json.h"
#include "rich/value_list.h"

namespace tagsmith::media {

namespace {

constexpr size_t kMaxCustomEntries = 512;
constexpr size_t kMaxRawItems = 512;

// Changes A to Z and leaves other bytes alone, so UTF-8 sequences stay intact.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

}  // namespace

// Applies the general rules first and returns their failure unchanged; Vorbis violations share one
// message.
Status validate_vorbis_custom_name(std::string_view name) {
    if (auto general = rich::validate_custom_name(name); !general) return general;
    const Failure reserved{"Invalid/reserved Vorbis custom name; use its dedicated field"};
    for (unsigned char c : name) {
        // Vorbis comment names allow 0x20 to 0x7D without the equals sign, which separates name
        // and value. The unsigned type matters: bytes from 0x80 up would be negative in a signed
        // char.
        if (c < 0x20 || c > 0x7D || c == '=') return reserved;
    }
    // The picture names are tested separately because vorbis_kind knows just the bound names.
    if (vorbis_kind(name) || unicode::equalsIgnoringAsciiCase(name, "COVERART") ||
        unicode::equalsIgnoringAsciiCase(name, "COVERARTMIME") || unicode::equalsIgnoringAsciiCase(name, "METADATA_BLOCK_PICTURE")) {
        return reserved;
    }
    // Plain "RATING" is already caught as a bound name; this covers the forms with a suffix, and
    // "RATING:" by itself.
    if (name.size() >= 7 && unicode::equalsIgnoringAsciiCase(name.substr(0, 7), "RATING:")) return reserved;
    return Done{};
}

// Groups comments by name without regard to ASCII case: "Foo=a" and "FOO=b" give one entry with
// key "Foo" and the values a and b.
void vorbis_custom_entries(structured::JsonText& out, const std::vector<VorbisComment>& comments) {
    out.begin_array();
    std::set<std::string> seen;
    size_t entries = 0;
    for (const auto& comment : comments) {
        if (vorbis_kind(comment.name)) continue;
        if (!seen.insert(lowerAscii(comment.name)).second) continue;
        // Tested for new names, so 512 entries are written and the 513th distinct name ends the
        // list.
        if (entries++ == kMaxCustomEntries) break;
        std::vector<const std::string*> values;
        size_t count = 0;
        for (const auto& other : comments) {
            if (!unicode::equalsIgnoringAsciiCase(other.name, comment.name)) continue;
            // Counting goes on past 64 although no more values are kept, so that readOnly below
            // can tell a cut list from a full one: 65 values give 64 in the list and readOnly
            // true.
            if (++count <= 64) values.push_back(&other.value);
        }
        out.begin_object().key("key").string(comment.name).key("value").string(values.empty() ? "" : *values[0]);
        out.key("values").begin_array();
        for (const auto* value : values) out.string(*value);
        out.end_array();
        // Editing a cut list would lose the values that were not shown, so it is read-only, as is
        // a name that validate_vorbis_custom_name refuses.
        out.key("readOnly").boolean(count > 64 || !validate_vorbis_custom_name(comment.name).ok()).end_object();
    }
    out.end_array();
}

void pictures_json(structured::Value& out, const std::vector<Picture>& pictures, uint64_t first) {
    for (size_t i = 0; i < pictures.size(); ++i) {
        const auto& picture = pictures[i];
        // Numbering starts at first, and applyArtwork passes 0 to make the number a position in
        // the vector.
        out.push_back(rich::picture_json(picture.mime, picture.type, picture.description, picture.data, first + i));
    }
}

void raw_item_records(structured::JsonText& out, const MediaTag& tag, size_t count) {
    out.begin_array();
    for (size_t i = 0; i < tag.items.size() && i < count; ++i) {
        const auto& item = tag.items[i];
        // Unknown has no useful name of its own, so such items show the native name from the file.
        out.begin_object().key("key").string(item.kind == ItemKind::Unknown ? std::string_view(item.native) : item_kind_name(item.kind));
        out.key("value").string(item.isText ? first_characters(item.text, 1024) : std::string_view("[non-text]")).end_object();
    }
    out.end_array();
}

void multiple_value_warnings(structured::JsonText& out, const KeyTable& table, const FieldLists& multiple) {
    out.begin_array();
    for (size_t row = 0; row < table.size(); ++row) {
        // One value gives no warning, since replacing it loses nothing beyond what the field
        // shows.
        if (multiple[row].size() > 1) out.string(std::string(table[row].name) + ": multiple values; changing this field replaces them");
    }
    out.end_array();
}

namespace {

// The parts that are the same for every file, written once.
const std::string& reservedNamesJson() {
    // Built on the first call and reused; initialisation of a function-local static is thread-safe
    // in C++.
    static const std::string text = [] {
        structured::JsonText out;
        out.begin_array();
        for (auto name : reserved_vorbis_names()) out.string(name);
        return out.end_array().take();
    }();
    return text;
}

const std::string& fieldNamesJson(const KeyTable& table) {
    static const std::string text = [&] {
        structured::JsonText out;
        out.begin_array();
        for (const auto& row : table) out.string(row.name);
        return out.end_array().take();
    }();
    return text;
}

}  // namespace

Outcome<std::string> inspect(const MediaFile& file) {
    const MediaTag* tag = file.reported();
    if (tag) {
        uint64_t bytes = 0;
        for (const auto& picture : tag->pictures) bytes += picture.data.size();
        // Exactly 64 pictures and exactly 16777216 bytes in total still pass. Going over either
        // limit fails the inspection instead of shortening the list.
        if (tag->pictures.size() > 64 || bytes > 16777216) return fail(kInspectionBounds);
    }
    const bool vorbis = file.primaryType == TagType::VorbisComments;
    const KeyTable& table = key_table(file.primaryType);
    const FieldLists multiple = field_lists(table, tag);

    structured::JsonText out;
    out.begin_object();
    out.key("customNameStyle").string("vorbis");
    out.key("reservedCustomNames").raw(reservedNamesJson());
    out.key("custom");
    if (vorbis && file.block) vorbis_custom_entries(out, file.block->comments);
    else out.begin_array().end_array();
    out.key("customWritable").boolean(vorbis);
    out.key("customMultiple").boolean(vorbis);
    out.key("multiWritableFields").begin_array();
    if (vorbis) {
        for (const auto& row : table) {
            // A file without a tag offers each field that may hold several values. With a tag, the
            // texts already there must also form a valid value list.
            if (row.multiple && (!tag || rich::is_value_list(tag->texts(row.kind)))) out.string(row.name);
        }
    }
    out.end_array();
    out.key("ok").boolean(true);
    out.key("fields").begin_object();
    // Each row of the table appears, with empty text where there is no tag, so hosts can rely on
    // the keys.
    for (const auto& row : table) out.key(row.name).string(tag ? summary_text(*tag, row) : std::string());
    out.end_object();
    out.key("artwork").begin_array();
    if (tag) {
        for (size_t i = 0; i < tag->pictures.size(); ++i) {
            const auto& picture = tag->pictures[i];
            // Descriptions read from files may not be UTF-8: they get U+FFFD like every other text.
            out.raw(rich::picture_json(picture.mime, picture.type, picture.description, picture.data, i)
                        .dump(-1, ' ', false, structured::Value::error_handler_t::replace));
        }
    }
    out.end_array();
    out.key("raw");
    if (tag) raw_item_records(out, *tag, kMaxRawItems);
    else out.begin_array().end_array();
    out.key("multiple").begin_object();
    for (size_t row = 0; row < table.size(); ++row) {
        out.key(table[row].name).begin_array();
        // Cut to 4096 characters for each text; the number of values is not limited here.
        for (auto text : multiple[row]) out.string(first_characters(text, 4096));
        out.end_array();
    }
    out.end_object();
    out.key("warnings");
    multiple_value_warnings(out, table, multiple);
    out.key("format").string(container_name(file.container));
    out.key("tagType").string(tag_type_name(file.primaryType));
    out.key("artworkWritable").boolean(true);
    out.key("writableFields").raw(fieldNamesJson(table));
    return out.end_object().take();
}

}  // namespace tagsmith::media
