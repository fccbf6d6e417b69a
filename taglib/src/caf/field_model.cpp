/*
 * Maps summary fields to CAF Information keys and decides which values and custom names an edit
 * may touch. The table in caf_fields drives the rest: candidate_keys and matching_entries find a
 * field's entries, field_values turns a single match into a list of values, and
 * reserved_custom_names collects the table's keys so that check_custom_name can refuse them. Keys
 * are compared byte for byte, so case matters throughout.
 */
#include "caf/field_model.h"

#include <algorithm>

#include "rich/custom_name.h"
#include "rich/value_list.h"
#include "structured/value.h"
#include "unicode/case_mapping.h"
#include "unicode/code_points.h"

namespace tagsmith::caf {

namespace {

// Unicode upper case: a letter that lower-cases to something else and is
// its own upper case (title-case letters change both ways).
bool isUpperCase(uint32_t codePoint) {
    // The mappings are compared as UTF-8 strings, since one code point may map to several. "A"
    // passes, while "a" and "1" fail because their lower case is the character itself.
    std::string self;
    unicode::appendUtf8(self, codePoint);
    std::string lower;
    unicode::appendLowerCase(lower, codePoint);
    std::string upper;
    unicode::appendUpperCase(upper, codePoint);
    return lower != self && upper == self;
}

bool hasUpperCase(std::string_view name) {
    // The loop has no step of its own: nextCodePoint moves i past the character it reads.
    for (size_t i = 0; i < name.size();) {
        if (isUpperCase(unicode::nextCodePoint(name, i))) return true;
    }
    return false;
}

}  // namespace

// The last member tells whether commas separate values. It is false for fields such as year and
// comment, whose text stays whole.
const std::vector<CafField>& caf_fields() {
    static const std::vector<CafField> fields = {
        {"title", {"title"}, true},
        {"artist", {"artist"}, true},
        {"album", {"album"}, true},
        {"year", {"year", "date"}, false},
        {"track", {"track number", "track", "tracknumber"}, false},
        {"genre", {"genre"}, true},
        {"comment", {"comments", "comment"}, false},
        {"albumArtist", {"ALBUMARTIST"}, true},
        {"composer", {"composer"}, true},
        {"conductor", {"CONDUCTOR"}, true},
        {"lyricist", {"lyricist"}, true},
        {"publisher", {"PUBLISHER"}, true},
        {"copyright", {"copyright"}, false},
        {"language", {"LANGUAGE"}, true},
        {"disc", {"DISCNUMBER"}, false},
        {"isrc", {"ISRC"}, false},
        {"key", {"key signature"}, false},
        {"bpm", {"tempo"}, false},
        {"grouping", {"GROUPING"}, true},
        {"subtitle", {"SUBTITLE"}, true},
        {"catalog", {"CATALOGNUMBER"}, false},
        {"barcode", {"BARCODE"}, false},
    };
    return fields;
}

const CafField* find_field(std::string_view name) {
    for (const auto& field : caf_fields()) {
        if (name == field.name) return &field;
    }
    return nullptr;
}

const std::vector<std::string>& reserved_custom_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const auto& field : caf_fields()) all.insert(all.end(), field.keys.begin(), field.keys.end());
        return all;
    }();
    return names;
}

// field must be a name from the table, because the result of find_field is used without a null
// test. The same holds for matching_entries and field_values, which call this.
const std::vector<const char*>& candidate_keys(std::string_view field) { return find_field(field)->keys; }

// The pointers refer into info.entries, so they last only as long as that vector is neither
// changed nor destroyed.
std::vector<const CafInfoEntry*> matching_entries(const CafInformation& info, std::string_view field) {
    const auto& keys = candidate_keys(field);
    std::vector<const CafInfoEntry*> found;
    for (const auto& entry : info.entries) {
        if (!unicode::isValidUtf8(entry.key)) continue;
        if (std::any_of(keys.begin(), keys.end(), [&](const char* key) { return entry.key == key; })) {
            found.push_back(&entry);
        }
    }
    return found;
}

// Pieces are neither trimmed nor dropped when empty: "a,,b" gives "a", "" and "b", and "a, b"
// gives "a" and " b". An empty text gives no values instead of one empty value.
std::vector<std::string> split_values(std::string_view value, bool multiple) {
    if (value.empty()) return {};
    if (!multiple) return {std::string(value)};
    std::vector<std::string> pieces;
    for (size_t start = 0;;) {
        const size_t comma = value.find(',', start);
        // After the last comma the length is computed from npos; substr cuts it to the end of the
        // text.
        pieces.emplace_back(value.substr(start, comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return pieces;
}

Outcome<std::vector<std::string>> field_values(const CafFile& file, std::string_view field) {
    const auto matches = matching_entries(file.info, field);
    // Two matches conflict whether they use different aliases, such as "year" and "date", or
    // repeat one key, since neither can be preferred.
    if (matches.size() >= 2) return fail("Conflicting CAF aliases are read only");
    if ((field == "key" || field == "bpm") && file.midi_present) return fail("MIDI overrides CAF key/tempo text");
    if (matches.empty()) return std::vector<std::string>{};
    if (!unicode::isValidUtf8(matches.front()->value)) return fail("Invalid CAF UTF-8 retained read only");
    const auto values = split_values(matches.front()->value, find_field(field)->multiple);
    return rich::parse_value_list(structured::Value(values));
}

Status check_custom_name(std::string_view name) {
    if (auto general = rich::validate_custom_name(name); !general) return general;
    const auto& reserved = reserved_custom_names();
    // The uppercase rule alone would let table keys such as "ISRC" through, so the reserved list
    // is searched as well. "Recording date" is refused for its ending although it has an uppercase
    // letter.
    if (name.starts_with('.') || name.ends_with(" date") || !hasUpperCase(name) ||
        std::find(reserved.begin(), reserved.end(), name) != reserved.end()) {
        return fail("CAF custom names need an uppercase character; reserved/private/date names are protected");
    }
    return Done{};
}

bool is_private_key(const std::string& key) {
    return !key.empty() && key.front() == '.' && unicode::isValidUtf8(key);
}

}  // namespace tagsmith::caf
