/*
 * Binds field names to item kinds in two tables that differ only in the bpm row, and reads tags
 * through them. field_lists gathers the matching texts per row, and collect_field_map cuts and
 * copies these into arrays. summary_fields instead takes one text per row through summary_text. A
 * null tag still yields every field, with an empty array or an empty string.
 */
#include "media/summary_fields.h"

namespace tagsmith::media {

namespace {

// The position of a row is also its index in FieldLists, so both sizes must change together when a
// row is added.
constexpr KeyTable makeTable(ItemKind bpm) {
    using K = ItemKind;
    return {{
        {"title", K::TrackTitle, true},        {"artist", K::TrackArtist, true},
        {"album", K::AlbumTitle, true},        {"year", K::RecordingDate, false},
        {"track", K::TrackNumber, false},      {"genre", K::Genre, true},
        {"comment", K::Comment, false},        {"albumArtist", K::AlbumArtist, true},
        {"composer", K::Composer, true},       {"conductor", K::Conductor, true},
        {"lyricist", K::Lyricist, true},       {"publisher", K::Publisher, true},
        {"copyright", K::CopyrightMessage, false}, {"language", K::Language, true},
        {"disc", K::DiscNumber, false},        {"isrc", K::Isrc, false},
        {"key", K::InitialKey, false},         {"bpm", bpm, false},
        {"grouping", K::ContentGroup, true},   {"subtitle", K::TrackSubtitle, true},
        {"catalog", K::CatalogNumber, false},  {"barcode", K::Barcode, false},
    }};
}

constexpr KeyTable kVorbisTable = makeTable(ItemKind::Bpm);
constexpr KeyTable kOtherTable = makeTable(ItemKind::IntegerBpm);

}  // namespace

const KeyTable& key_table(TagType type) { return type == TagType::VorbisComments ? kVorbisTable : kOtherTable; }

std::optional<ItemKind> summary_field_key(const KeyTable& table, std::string_view name) {
    for (const auto& row : table) {
        if (row.name == name) return row.kind;
    }
    return std::nullopt;
}

// Looks in one table for both tag types, as names and multiple flags do not depend on the bpm
// kind. An unknown name gives false.
bool is_multiple_value_field(std::string_view name) {
    for (const auto& row : kOtherTable) {
        if (row.name == name) return row.multiple;
    }
    return false;
}

std::string_view first_characters(std::string_view text, size_t count) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A byte of the form 10xxxxxx continues a character and is not counted. The cut falls
        // where the character after the last wanted one starts: for "aéb" and count 2 that is
        // offset 3, so both bytes of "é" are kept.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == count) return text.substr(0, i);
    }
    return text;
}

FieldLists field_lists(const KeyTable& table, const MediaTag* tag) {
    FieldLists lists;
    if (!tag) return lists;
    for (const auto& item : tag->items) {
        if (!item.isText) continue;
        for (size_t row = 0; row < table.size(); ++row) {
            // The lists hold views into the tag's own strings, so the tag must outlive them and
            // its items must not change meanwhile.
            if (table[row].kind == item.kind && lists[row].size() < 64) lists[row].push_back(item.text);
        }
    }
    return lists;
}

structured::Value collect_field_map(const KeyTable& table, const MediaTag* tag) {
    const FieldLists lists = field_lists(table, tag);
    structured::Value map = structured::Value::object();
    for (size_t row = 0; row < table.size(); ++row) {
        structured::Value values = structured::Value::array();
        for (auto text : lists[row]) values.push_back(std::string(first_characters(text, 4096)));
        map[std::string(table[row].name)] = std::move(values);
    }
    return map;
}

std::string summary_text(const MediaTag& tag, const SummaryField& field) {
    std::string text = tag.first(field.kind);
    if (field.kind == ItemKind::RecordingDate && text.empty()) return tag.first(ItemKind::Year);
    // Unknown means that the field has no total to append.
    const ItemKind total = field.kind == ItemKind::TrackNumber ? ItemKind::TrackTotal
                           : field.kind == ItemKind::DiscNumber ? ItemKind::DiscTotal
                                                                : ItemKind::Unknown;
    // Track "3" with total "12" gives "3/12". Without a number the total is left out, so the text
    // never starts with the slash.
    if (total != ItemKind::Unknown && !text.empty() && tag.has(total)) text += "/" + tag.first(total);
    return text;
}

structured::Value summary_fields(const KeyTable& table, const MediaTag* tag) {
    structured::Value fields = structured::Value::object();
    for (const auto& row : table) {
        structured::appendMember(fields, std::string(row.name), tag ? summary_text(*tag, row) : std::string());
    }
    return fields;
}

// A null pointer is a success that means the member is absent, so callers must test the outcome
// first and the pointer second. The pointer refers into document and is valid only as long as that
// is alive and unchanged.
Outcome<const structured::Value*> optional_object_member(const structured::Value& document, const char* name) {
    auto found = document.find(name);
    if (found == document.end()) return static_cast<const structured::Value*>(nullptr);
    if (!found->is_object()) return fail(std::string(name) + " must be an object");
    return &*found;
}

}  // namespace tagsmith::media
