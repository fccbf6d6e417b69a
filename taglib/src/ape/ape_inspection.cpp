/*
 * Turns the item list of an APEv2 tag into one inspection document. The field table drives the
 * basic fields: each row is looked up in the items, split into values and judged for single and
 * multiple writing. The same items are then walked again for custom entries, pictures and a raw
 * listing, so one item can appear in several sections. The tag is only read, and its read-only
 * flag switches off every writable mark in the document.
 */
#include "ape/ape_inspection.h"

#include "ape/ape_keys.h"
#include "ape/cover_art.h"
#include "media/multi_value_warnings.h"
#include "media/summary_fields.h"
#include "rich/custom_name.h"
#include "rich/value_list.h"

namespace tagsmith::ape {

namespace {

using structured::Value;
// Bounds the custom list and the raw list separately; fields and artwork are not cut by it.
constexpr size_t kMaxEntries = 512;

// Cuts the whole text, not its first value, so an item with several values is not split here.
// Items that are not text-like get a fixed placeholder instead of their bytes.
std::string shown_value(const ApeItemRecord& item) {
    if (!item.is_text_like()) return "[binary/locator]";
    return std::string(media::first_characters(item.text(), 1024));
}

// The listed values are shortened to 64 entries of 4096 characters each, so they can be less than
// what the item holds.
Value custom_entry(const ApeItemRecord& item, bool tagReadOnly) {
    const auto values = item_values(item);
    Value list = Value::array();
    for (size_t i = 0; i < values.size() && i < 64; ++i) list.push_back(std::string(media::first_characters(values[i], 4096)));
    // Writability is judged on the full values, not the shortened list. It needs all of these at
    // once: a writable tag, a writable item of kind Text, a valid custom name and an acceptable
    // value list.
    const bool writable = !tagReadOnly && item.kind == ItemKind::Text && !item.read_only &&
                          rich::validate_custom_name(item.key).ok() && rich::is_value_list(values);
    Value entry = Value::object();
    structured::appendMember(entry, "key", item.key);
    structured::appendMember(entry, "value", shown_value(item));
    structured::appendMember(entry, "values", std::move(list));
    structured::appendMember(entry, "readOnly", !writable);
    return entry;
}

}  // namespace

// The readOnly mark here is the item's own flag, without the tag's, so it can be false in a tag
// that is read-only as a whole. A limit above the item count simply lists them all.
std::vector<Value> items_json(const std::vector<ApeItemRecord>& items, size_t limit) {
    std::vector<Value> records;
    for (size_t i = 0; i < items.size() && i < limit; ++i) {
        Value entry = Value::object();
        structured::appendMember(entry, "key", items[i].key);
        structured::appendMember(entry, "value", shown_value(items[i]));
        structured::appendMember(entry, "readOnly", items[i].read_only);
        records.push_back(std::move(entry));
    }
    return records;
}

Value inspect(const ApeTagRecord& tag, std::string_view format) {
    Value fields = Value::object(), multiple = Value::object();
    Value writable = Value::array(), multiWritable = Value::array();
    for (const auto& row : field_table()) {
        // Only the first item matching the key counts; later duplicates show up in the raw list
        // alone. A field without an item gets an empty text and an empty list.
        const ApeItemRecord* item = find_item(tag.items, row.key);
        const auto values = item ? item_values(*item) : std::vector<std::string>{};
        structured::appendMember(fields, std::string(row.name), values.empty() ? std::string() : values.front());
        Value list = Value::array();
        for (const auto& value : values) list.push_back(value);
        structured::appendMember(multiple, std::string(row.name), std::move(list));
        // An absent item can still be created, so it blocks nothing; an existing one must be plain
        // text and not locked.
        const bool canWrite = !tag.read_only && (!item || (item->kind == ItemKind::Text && !item->read_only));
        if (canWrite) writable.push_back(std::string(row.name));
        // Existing values must also form a valid list before the field is offered for multiple
        // editing. An absent item has no values to check.
        if (canWrite && row.multiple && (!item || rich::is_value_list(values))) multiWritable.push_back(std::string(row.name));
    }
    Value reserved = Value::array();
    for (auto name : reserved_custom_names()) reserved.push_back(std::string(name));
    Value custom = Value::array();
    for (const auto& item : tag.items) {
        // The cap counts entries added, not items visited: 600 items of which 100 are reserved
        // give 500 custom entries.
        if (custom.size() == kMaxEntries) break;
        if (!is_reserved_custom_name(item.key)) custom.push_back(custom_entry(item, tag.read_only));
    }
    Value artwork = Value::array();
    for (auto& picture : pictures_of(tag.items)) artwork.push_back(std::move(picture.record));
    Value warnings = Value::array();
    // Must run before multiple is moved into the document below, since the warnings are derived
    // from it.
    for (auto& warning : media::collect_multi_value_warnings(multiple)) warnings.push_back(std::move(warning));
    Value raw = Value::array();
    for (auto& entry : items_json(tag.items, kMaxEntries)) raw.push_back(std::move(entry));

    Value document = Value::object();
    structured::appendMember(document, "customNameStyle", "ape");
    structured::appendMember(document, "reservedCustomNames", std::move(reserved));
    structured::appendMember(document, "custom", std::move(custom));
    structured::appendMember(document, "customWritable", !tag.read_only);
    structured::appendMember(document, "customMultiple", true);
    structured::appendMember(document, "multiWritableFields", std::move(multiWritable));
    structured::appendMember(document, "ok", true);
    structured::appendMember(document, "format", std::string(format));
    structured::appendMember(document, "tagType", "Ape");
    structured::appendMember(document, "fields", std::move(fields));
    structured::appendMember(document, "multiple", std::move(multiple));
    structured::appendMember(document, "raw", std::move(raw));
    structured::appendMember(document, "warnings", std::move(warnings));
    structured::appendMember(document, "artwork", std::move(artwork));
    structured::appendMember(document, "writableFields", std::move(writable));
    structured::appendMember(document, "artworkWritable", !tag.read_only);
    return document;
}

}  // namespace tagsmith::ape
