#include "media/media_inspection.h"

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

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

structured::Value stringArray(std::span<const std::string_view> names) {
    structured::Value out = structured::Value::array();
    for (auto name : names) out.push_back(std::string(name));
    return out;
}

}  // namespace

Status validate_vorbis_custom_name(std::string_view name) {
    if (auto general = rich::validate_custom_name(name); !general) return general;
    const Failure reserved{"Invalid/reserved Vorbis custom name; use its dedicated field"};
    for (unsigned char c : name) {
        if (c < 0x20 || c > 0x7D || c == '=') return reserved;
    }
    if (vorbis_kind(name) || equals_ignoring_ascii_case(name, "COVERART") ||
        equals_ignoring_ascii_case(name, "COVERARTMIME") || equals_ignoring_ascii_case(name, "METADATA_BLOCK_PICTURE")) {
        return reserved;
    }
    if (name.size() >= 7 && equals_ignoring_ascii_case(name.substr(0, 7), "RATING:")) return reserved;
    return Done{};
}

structured::Value vorbis_custom_entries(const std::vector<VorbisComment>& comments) {
    structured::Value entries = structured::Value::array();
    std::set<std::string> seen;
    for (const auto& comment : comments) {
        if (vorbis_kind(comment.name)) continue;
        if (!seen.insert(lowerAscii(comment.name)).second) continue;
        if (entries.size() == kMaxCustomEntries) break;
        structured::Value values = structured::Value::array();
        size_t count = 0;
        for (const auto& other : comments) {
            if (!equals_ignoring_ascii_case(other.name, comment.name)) continue;
            if (++count <= 64) values.push_back(other.value);
        }
        structured::Value entry = structured::Value::object();
        structured::appendMember(entry, "key", comment.name);
        structured::appendMember(entry, "value", values.empty() ? std::string() : values[0].get<std::string>());
        structured::appendMember(entry, "values", std::move(values));
        structured::appendMember(entry, "readOnly", count > 64 || !validate_vorbis_custom_name(comment.name).ok());
        entries.push_back(std::move(entry));
    }
    return entries;
}

void pictures_json(structured::Value& out, const std::vector<Picture>& pictures, uint64_t first) {
    for (size_t i = 0; i < pictures.size(); ++i) {
        const auto& picture = pictures[i];
        out.push_back(rich::picture_json(picture.mime, picture.type, picture.description, picture.data, first + i));
    }
}

structured::Value raw_item_records(const GenericTag& tag, size_t count) {
    structured::Value records = structured::Value::array();
    for (const auto& item : tag.items) {
        if (records.size() == count) break;
        structured::Value record = structured::Value::object();
        const std::string key = item.kind == ItemKind::Unknown ? item.native : std::string(item_kind_name(item.kind));
        structured::appendMember(record, "key", key);
        structured::appendMember(record, "value", item.isText ? first_characters(item.text, 1024) : std::string("[non-text]"));
        records.push_back(std::move(record));
    }
    return records;
}

structured::Value multiple_value_warnings(const structured::Value& multiple) {
    structured::Value warnings = structured::Value::array();
    for (const auto& [name, values] : multiple.items()) {
        if (values.is_array() && values.size() > 1) warnings.push_back(name + ": multiple values; changing this field replaces them");
    }
    return warnings;
}

Outcome<structured::Value> inspect(const MediaFile& file) {
    const GenericTag* tag = file.reported();
    if (tag) {
        uint64_t bytes = 0;
        for (const auto& picture : tag->pictures) bytes += picture.data.size();
        if (tag->pictures.size() > 64 || bytes > 16777216) return fail(kInspectionBounds);
    }
    const bool vorbis = file.primaryType == TagType::VorbisComments;
    const KeyTable& table = key_table(file.primaryType);
    structured::Value multiple = collect_field_map(table, tag);

    structured::Value multiWritable = structured::Value::array();
    if (vorbis) {
        for (const auto& row : table) {
            if (!row.multiple) continue;
            std::vector<std::string> listed;
            for (const auto& value : multiple[std::string(row.name)]) listed.push_back(value.get<std::string>());
            if (rich::is_value_list(listed) && (!tag || rich::is_value_list(tag->texts(row.kind)))) {
                multiWritable.push_back(std::string(row.name));
            }
        }
    }
    structured::Value writable = structured::Value::array();
    for (const auto& row : table) writable.push_back(std::string(row.name));
    structured::Value artwork = structured::Value::array();
    if (tag) pictures_json(artwork, tag->pictures, 0);

    structured::Value document = structured::Value::object();
    structured::appendMember(document, "customNameStyle", "vorbis");
    structured::appendMember(document, "reservedCustomNames", stringArray(reserved_vorbis_names()));
    structured::appendMember(document, "custom",
                             vorbis && file.block ? vorbis_custom_entries(file.block->comments) : structured::Value::array());
    structured::appendMember(document, "customWritable", vorbis);
    structured::appendMember(document, "customMultiple", vorbis);
    structured::appendMember(document, "multiWritableFields", std::move(multiWritable));
    structured::appendMember(document, "ok", true);
    structured::appendMember(document, "fields", summary_fields(table, tag));
    structured::appendMember(document, "artwork", std::move(artwork));
    structured::appendMember(document, "raw", tag ? raw_item_records(*tag, kMaxRawItems) : structured::Value::array());
    structured::Value warnings = multiple_value_warnings(multiple);
    structured::appendMember(document, "multiple", std::move(multiple));
    structured::appendMember(document, "warnings", std::move(warnings));
    structured::appendMember(document, "format", container_name(file.container));
    structured::appendMember(document, "tagType", tag_type_name(file.primaryType));
    structured::appendMember(document, "artworkWritable", true);
    structured::appendMember(document, "writableFields", std::move(writable));
    return document;
}

}  // namespace tagsmith::media
