/*
 * Finds attributes by name in the object tree and decides which of them an edit may replace. A
 * recursive walk copies matching attributes out in tree order, presenting Content Description
 * strings as ordinary text attributes, and a stable sort then puts them in precedence order. The
 * field table links public keys to native names, and the reserved names are derived from it. Name
 * comparisons ignore case throughout.
 */
#include "asf/attribute_selection.h"

#include <algorithm>

#include "asf/header_reader.h"
#include "rich/value_list.h"
#include "structured/value.h"
#include "unicode/case_mapping.h"

namespace tagsmith::asf {

namespace {

int rank(AsfAttributeSource source) {
    switch (source) {
        case AsfAttributeSource::ContentDescription: return 0;
        case AsfAttributeSource::ExtendedContentDescription: return 1;
        case AsfAttributeSource::Metadata: return 2;
        case AsfAttributeSource::MetadataLibrary: return 3;
    }
    // Reached only for a value outside the enumeration, which then sorts last.
    return 3;
}

// The result holds copies, so changing it leaves the tree as it was. Children of a header
// extension are added at the position of the extension itself.
template <class Keep>
void collect(const std::vector<AsfObject>& objects, const Keep& keep, std::vector<AsfAttribute>& out) {
    for (const auto& object : objects) {
        if (const auto* description = std::get_if<ContentDescriptionBody>(&object.body)) {
            for (size_t slot = 0; slot < 5; ++slot) {
                const auto& text = description->strings[slot];
                // The five slots exist even when nothing is stored in them, so an empty one counts
                // as absent.
                if (text.empty() || !keep(kContentSlots[slot])) continue;
                // The slot's bytes serve as both value and stored record, and type, language and
                // stream are zero, so later code handles the string like any unscoped text
                // attribute.
                out.push_back({kContentSlots[slot], text, text, 0, 0, 0, AsfAttributeSource::ContentDescription});
            }
        } else if (const auto* list = std::get_if<AttributeListBody>(&object.body)) {
            for (const auto& attribute : list->attributes) {
                if (keep(attribute.name)) out.push_back(attribute);
            }
        } else if (const auto* extension = std::get_if<HeaderExtensionBody>(&object.body)) {
            collect(extension->children, keep, out);
        }
    }
}

}  // namespace

// The first flag lets native_values accept integer types for the field, so a year stored as the
// number 1999 stays editable; the second allows more than one value to be written.
const std::vector<AsfField>& field_table() {
    static const std::vector<AsfField> table = {
        {"title", "Title", false, true},
        {"artist", "Author", false, true},
        {"album", "WM/AlbumTitle", false, true},
        {"year", "WM/Year", true, false},
        {"track", "WM/TrackNumber", true, false},
        {"genre", "WM/Genre", false, true},
        {"comment", "Description", false, false},
        {"albumArtist", "WM/AlbumArtist", false, true},
        {"composer", "WM/Composer", false, true},
        {"conductor", "WM/Conductor", false, true},
        {"lyricist", "WM/Writer", false, true},
        {"publisher", "WM/Publisher", false, true},
        {"copyright", "Copyright", false, false},
        {"language", "WM/Language", false, true},
        {"disc", "WM/PartOfSet", true, false},
        {"isrc", "WM/ISRC", false, false},
        {"key", "WM/InitialKey", false, false},
        {"bpm", "WM/BeatsPerMinute", true, false},
        {"grouping", "WM/ContentGroupDescription", false, true},
        {"subtitle", "WM/SubTitle", false, true},
        {"catalog", "WM/CatalogNo", false, false},
        {"barcode", "WM/Barcode", false, false},
    };
    return table;
}

const std::vector<std::string>& reserved_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const auto& field : field_table()) all.emplace_back(field.native);
        all.emplace_back("WM/Picture");
        // No field uses this name, but reserving it keeps it out of the custom entries.
        all.emplace_back("WM/Track");
        return all;
    }();
    return names;
}

bool is_reserved_name(std::string_view name) {
    const auto& reserved = reserved_names();
    return std::any_of(reserved.begin(), reserved.end(), [&](const std::string& r) { return names_equal(r, name); });
}

bool names_equal(std::string_view left, std::string_view right) {
    // "wm/genre" and "WM/Genre" are therefore the same name.
    return unicode::toLowerCase(left) == unicode::toLowerCase(right);
}

std::vector<AsfAttribute> all_attributes(const std::vector<AsfObject>& objects) {
    std::vector<AsfAttribute> out;
    collect(objects, [](std::string_view) { return true; }, out);
    return out;
}

// Results come in tree order; callers that depend on precedence must sort them afterwards. The
// searched name is lowered once, outside the walk.
std::vector<AsfAttribute> attributes_named(const std::vector<AsfObject>& objects, std::string_view name) {
    const std::string lower = unicode::toLowerCase(name);
    std::vector<AsfAttribute> out;
    collect(objects, [&](std::string_view candidate) { return unicode::toLowerCase(candidate) == lower; }, out);
    return out;
}

// Stability matters because several values of one name can sit in the same list, where their
// stored order is the order of the values.
void sort_by_precedence(std::vector<AsfAttribute>& attributes) {
    std::stable_sort(attributes.begin(), attributes.end(),
                     [](const AsfAttribute& a, const AsfAttribute& b) { return rank(a.source) < rank(b.source); });
}

// Works on all or nothing: a single attribute that cannot be rewritten as plain text refuses the
// whole name, since replacing the values would lose it.
Outcome<std::vector<std::string>> native_values(const std::vector<AsfObject>& objects, std::string_view name,
                                                bool numericAllowed) {
    const Failure refused = fail("Scoped/non-text native ASF values are read only");
    auto attributes = attributes_named(objects, name);
    sort_by_precedence(attributes);
    structured::Value values = structured::Value::array();
    for (const auto& attribute : attributes) {
        if (attribute.scoped()) return refused;
        const uint16_t type = attribute.data_type;
        // Types 3, 4 and 5 are the integer types that value_text turns into decimal text. Type 2
        // is refused even for numeric fields.
        if (type != 0 && (!numericAllowed || (type != 3 && type != 4 && type != 5))) return refused;
        auto text = value_text(attribute);
        if (!text) return refused;
        if (!text->empty()) values.push_back(std::move(*text));
    }
    // Values are passed on at full length, not cut as for display, and a failure of
    // parse_value_list is returned to the caller.
    return rich::parse_value_list(values);
}

}  // namespace tagsmith::asf
