/*
 * Describes a parsed CAF file as a structured document, without changing the file. inspect walks
 * the known fields to collect their values and whether each can be written, and entryRecords lists
 * the stored entries one by one. The same document is returned after an edit, and its "fields"
 * member serves as the reference against which caf_edits.cpp recognises unchanged text. Invalid
 * UTF-8 never reaches the output as such: placeholders or empty text take its place. Long values
 * and lists are cut to fixed limits.
 */
#include "caf/caf_inspection.h"

#include <algorithm>

#include "caf/field_model.h"
#include "rich/value_list.h"
#include "unicode/code_points.h"

namespace tagsmith::caf {

namespace {

using structured::Value;

constexpr size_t kMaxListedEntries = 512;
constexpr size_t kMaxFieldCharacters = 65536;
constexpr size_t kMaxShownCharacters = 1024;

std::string firstCharacters(std::string_view text, size_t count) {
    return std::string(unicode::firstCharacters(text, count));
}

// Values beyond rich::kMaxValues are left out without a sign in the list itself.
Value firstValues(const std::vector<std::string>& values) {
    Value list = Value::array();
    for (size_t i = 0; i < values.size() && i < rich::kMaxValues; ++i) list.push_back(values[i]);
    return list;
}

bool isReserved(const std::string& key) {
    const auto& reserved = reserved_custom_names();
    return std::find(reserved.begin(), reserved.end(), key) != reserved.end();
}

struct EntryRecords {
    Value raw = Value::array();
    Value custom = Value::array();
};

// Builds two views in one pass over the first 512 entries: raw has a record for each of them,
// custom leaves out private and reserved ones.
EntryRecords entryRecords(const CafFile& file) {
    EntryRecords records;
    const auto& entries = file.info.entries;
    for (size_t i = 0; i < entries.size() && i < kMaxListedEntries; ++i) {
        const auto& entry = entries[i];
        const bool keyValid = unicode::isValidUtf8(entry.key);
        // The placeholder also stands in for the key in the name check and the reserved test
        // below, while the private test uses the stored bytes.
        const std::string key = keyValid ? entry.key : "[invalid key]";
        const bool valueValid = unicode::isValidUtf8(entry.value);
        const std::string shown = valueValid ? firstCharacters(entry.value, kMaxShownCharacters) : "[invalid UTF-8]";
        const bool privateEntry = is_private_key(entry.key);
        const bool nameRefused = !check_custom_name(key).ok();

        Value raw = Value::object();
        structured::appendMember(raw, "key", key);
        // The value of a private entry is withheld, but its key and size are still reported.
        structured::appendMember(raw, "value", privateEntry ? "[private CAF value retained]" : shown);
        // The full stored length in bytes, so it can exceed the text above, which is cut after
        // 1024 characters.
        structured::appendMember(raw, "size", static_cast<uint64_t>(entry.value.size()));
        structured::appendMember(raw, "readOnly", file.read_only || nameRefused);
        records.raw.push_back(std::move(raw));

        if (privateEntry || isReserved(key)) continue;
        // Split from the whole value rather than the shortened one, so that no later values are
        // lost to the 1024-character cut.
        const auto values = split_values(valueValid ? entry.value : "[invalid UTF-8]", true);
        Value custom = Value::object();
        structured::appendMember(custom, "key", key);
        structured::appendMember(custom, "value", shown);
        structured::appendMember(custom, "values", firstValues(values));
        // Stricter than the raw record: values that do not form an acceptable list also make the
        // entry read only, in line with the refusal in editCustom.
        structured::appendMember(custom, "readOnly", file.read_only || nameRefused || !rich::is_value_list(values));
        records.custom.push_back(std::move(custom));
    }
    return records;
}

}  // namespace

Value inspect(const CafFile& file) {
    Value warnings = Value::array();
    for (const auto& warning : file.warnings) warnings.push_back(warning);
    Value fields = Value::object();
    Value multiple = Value::object();
    Value writable = Value::array();
    Value multiWritable = Value::array();
    for (const auto& field : caf_fields()) {
        const auto matches = matching_entries(file.info, field.name);
        std::string native;
        // An invalid value leaves native empty, so the field appears blank instead of carrying
        // broken text.
        if (!matches.empty() && unicode::isValidUtf8(matches.front()->value)) native = matches.front()->value;
        const auto values = split_values(native, field.multiple);
        // Only the first value appears here; the list below holds the others. requestedValues
        // compares plain edits with exactly this shortened text.
        structured::appendMember(fields, field.name,
                                 values.empty() ? std::string() : firstCharacters(values.front(), kMaxFieldCharacters));
        structured::appendMember(multiple, field.name, firstValues(values));
        // Uses the same field_values call as editFields, so a field whose values cannot be read
        // there is not offered as writable.
        if (!file.read_only && field_values(file, field.name).ok()) {
            writable.push_back(field.name);
            if (field.multiple) multiWritable.push_back(field.name);
        } else {
            warnings.push_back(std::string(field.name) + ": native CAF values are read only");
        }
        // Warns because the plain field shows one value only, and a changed text there replaces
        // the whole list.
        if (values.size() >= 2) {
            warnings.push_back(std::string(field.name) + ": comma-separated values; use Values to keep every entry");
        }
    }
    auto records = entryRecords(file);

    Value document = Value::object();
    structured::appendMember(document, "ok", true);
    structured::appendMember(document, "format", "Caf");
    structured::appendMember(document, "tagType", "CafInfo");
    structured::appendMember(document, "fields", std::move(fields));
    structured::appendMember(document, "multiple", std::move(multiple));
    structured::appendMember(document, "writableFields", std::move(writable));
    structured::appendMember(document, "multiWritableFields", std::move(multiWritable));
    structured::appendMember(document, "customNameStyle", "caf");
    structured::appendMember(document, "reservedCustomNames", Value(reserved_custom_names()));
    structured::appendMember(document, "custom", std::move(records.custom));
    // Applies to the file as a whole; single entries can still be read only through their own
    // flag.
    structured::appendMember(document, "customWritable", !file.read_only);
    structured::appendMember(document, "customMultiple", true);
    structured::appendMember(document, "artwork", Value::array());
    structured::appendMember(document, "artworkWritable", false);
    structured::appendMember(document, "artworkWarning",
                             "CAF has no standard embedded-picture field. Other chunks remain preserved.");
    structured::appendMember(document, "raw", std::move(records.raw));
    structured::appendMember(document, "warnings", std::move(warnings));
    structured::appendMember(document, "sourceReadOnly", file.read_only);
    // The same separator that join_values writes between values.
    structured::appendMember(document, "valueSeparator", ",");
    return document;
}

}  // namespace tagsmith::caf
