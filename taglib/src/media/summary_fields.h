// The 22 summary fields bound to item kinds, and the readers over a
// generic tag that the inspection and the edits share.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure/outcome.h"
#include "media/media_tag.h"
#include "structured/value.h"

namespace tagsmith::media {

struct SummaryField {
    std::string_view name;
    ItemKind kind;
    bool multiple;
};

using KeyTable = std::array<SummaryField, 22>;

// The table of a tag type: "bpm" is the text BPM kind on Vorbis comment
// blocks and the integer one elsewhere.
const KeyTable& key_table(TagType type);

std::optional<ItemKind> summary_field_key(const KeyTable& table, std::string_view name);
bool is_multiple_value_field(std::string_view name);

// Per row of the table the first 64 text values of its kind, uncut.
using FieldLists = std::array<std::vector<std::string_view>, 22>;
FieldLists field_lists(const KeyTable& table, const MediaTag* tag);

// Per field the first 64 text values of its kind, each cut to 4096 characters.
structured::Value collect_field_map(const KeyTable& table, const MediaTag* tag);
// Per field its first text, with the year fallback and "n/total".
structured::Value summary_fields(const KeyTable& table, const MediaTag* tag);
std::string summary_text(const MediaTag& tag, const SummaryField& field);

// Nothing when absent, the object when one, else name + " must be an object".
Outcome<const structured::Value*> optional_object_member(const structured::Value& document, const char* name);

// The first count characters (scalar values) of valid UTF-8 text.
std::string_view first_characters(std::string_view text, size_t count);

}  // namespace tagsmith::media
