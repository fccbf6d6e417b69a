/*
 * Applies an edit document to the Information entries of a CAF file and writes that one chunk
 * back. apply_edits reads the chunks, checks the document's shape, then lets editFields and
 * editCustom change the entries in memory, in that order. Only when the entries differ from the
 * copy taken beforehand does rewrite build a new chunk, replace the old one in the stream and read
 * the file again to compare. Errors found while editing therefore leave the stream unwritten. The
 * result is an inspection of the file as it then stands.
 */
#include "caf/caf_edits.h"

#include <algorithm>

#include "caf/caf_inspection.h"
#include "caf/chunk_reader.h"
#include "caf/field_model.h"
#include "lib/big_endian.h"
#include "media/native_modules.h"
#include "rich/value_list.h"
#include "unicode/code_points.h"

namespace tagsmith::caf {

namespace {

using structured::Value;

constexpr size_t kMaxCustomEdits = 128;
constexpr size_t kMaxFieldBytes = 65536;
constexpr size_t kMaxEntries = 65536;
constexpr uint64_t kMaxChunk = 16777216;
constexpr const char* kReadOnly = "CAF source is read only";

// An entry whose key is not valid UTF-8 never matches, so edits can neither replace nor remove it.
bool matchesKey(const CafInfoEntry& entry, const std::string& key) {
    return entry.key == key && unicode::isValidUtf8(entry.key);
}

// Checks names and container types only; the values themselves are checked when each edit is
// worked out.
Status checkDocument(const Value& edits) {
    if (!edits.is_object()) return fail("Edits must be an object");
    for (const auto& [name, value] : edits.items()) {
        if (!find_field(name) && name != "__values" && name != "__custom" && name != "__artwork") {
            return fail("Unknown CAF edit field");
        }
    }
    // An empty list is let through because inspect reports artwork as one, so a document carrying
    // it back is not refused.
    if (const auto* artwork = structured::findMember(edits, "__artwork");
        artwork && !(artwork->is_array() && artwork->empty())) {
        return fail("CAF has no standard embedded-picture field");
    }
    for (const char* key : {"__values", "__custom"}) {
        if (const auto* member = structured::findMember(edits, key); member && !member->is_object()) {
            return fail(std::string(key) + " must be an object");
        }
    }
    if (const auto* values = structured::findMember(edits, "__values")) {
        for (const auto& [name, list] : values->items()) {
            const auto* field = find_field(name);
            // Single-value fields are refused here, which is why editFields can later take just
            // the first wanted value for them.
            if (!field || !field->multiple) return fail("Unknown CAF multiple-value field");
        }
    }
    return Done{};
}

// The new values of one field, or nothing when the document leaves it alone.
Outcome<std::optional<std::vector<std::string>>> requestedValues(const Value& edits, const Value& reference,
                                                                  const CafField& field) {
    using Requested = std::optional<std::vector<std::string>>;
    // A list under "__values" takes precedence over a plain member of the same name, which is then
    // not looked at.
    if (const auto* values = structured::findMember(edits, "__values")) {
        if (const auto* list = structured::findMember(*values, field.name)) {
            auto parsed = rich::parse_value_list(*list);
            if (!parsed) return parsed.failure();
            return Requested(std::move(*parsed));
        }
    }
    const auto* plain = structured::findMember(edits, field.name);
    if (!plain) return Requested();
    if (!plain->is_string()) return fail("CAF fields must be strings");
    const auto& text = plain->get_ref<const std::string&>();
    if (text.size() > kMaxFieldBytes || text.find('\0') != std::string::npos) return fail("Invalid CAF field");
    // Text equal to what inspect reported is no edit. The reference holds only the first value of
    // a multiple field, so treating it as an edit would drop the other values.
    if (text == reference[field.name]) return Requested();
    // Empty text becomes an empty list, which leads to removal of the entry.
    return Requested(text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text});
}

Status editFields(CafFile& file, const Value& edits) {
    // Taken once before the loop, so every field is compared with the state before any edit.
    const Value reference = inspect(file)["fields"];
    const bool fromValuesOf = structured::findMember(edits, "__values") != nullptr;
    for (const auto& field : caf_fields()) {
        auto requested = requestedValues(edits, reference, field);
        if (!requested) return requested.failure();
        if (!*requested) continue;
        const auto& wanted = **requested;
        auto current = field_values(file, field.name);
        if (!current) return current.failure();
        const auto matches = matching_entries(file.info, field.name);
        const bool viaValues = fromValuesOf && structured::findMember(edits["__values"], field.name);
        // Equal values need no change, with one exception: an explicit empty list under "__values"
        // still goes on when entries exist whose value reads as empty, so that those entries are
        // removed.
        if (wanted == *current && !(viaValues && wanted.empty() && !matches.empty())) continue;
        // Tested only once a real change is known, so a document that changes nothing succeeds on
        // a read-only file.
        if (file.read_only) return fail(kReadOnly);
        std::string native;
        if (field.multiple) {
            auto joined = join_values(wanted);
            if (!joined) return joined.failure();
            native = std::move(*joined);
        } else if (!wanted.empty()) {
            native = wanted.front();
        }
        // An alias such as "date" keeps its name.
        const std::string key = matches.empty() ? field.keys.front() : matches.front()->key;
        // An empty native value removes the entries of this key. The key is a copy, so it stays
        // valid while set_entry erases or moves entries.
        set_entry(file.info, key, native);
    }
    return Done{};
}

// Works like editFields but on exact entry names, and always splits the stored value as a list. It
// sees the changes editFields has already made.
Status editCustom(CafFile& file, const Value& custom) {
    if (custom.size() > kMaxCustomEdits) return fail("At most 128 CAF custom edits");
    for (const auto& [name, list] : custom.items()) {
        if (auto checked = check_custom_name(name); !checked) return checked;
        auto wanted = rich::parse_value_list(list);
        if (!wanted) return wanted.failure();
        const auto* existing = find_entry(file.info, name);
        std::vector<std::string> current;
        if (existing) {
            if (!unicode::isValidUtf8(existing->value)) return fail(kInvalidUtf8);
            current = split_values(existing->value, true);
        }
        // As with fields, an empty list still removes an existing entry whose current list is
        // empty.
        if (*wanted == current && !(wanted->empty() && existing)) continue;
        // The stored values must themselves form an acceptable list before they may be replaced;
        // inspect marks such entries read only by a similar test.
        if (auto stored = rich::parse_value_list(Value(current)); !stored) return stored.failure();
        if (file.read_only) return fail(kReadOnly);
        auto joined = join_values(*wanted);
        if (!joined) return joined.failure();
        set_entry(file.info, name, *joined);
    }
    return Done{};
}

// Sizes are summed and checked before anything is allocated.
Outcome<Bytes> informationChunk(const CafInformation& info) {
    if (info.entries.size() > kMaxEntries) return fail("CAF Information count exceeds bounds");
    // 4 bytes for the entry count, and below 2 zero terminators per entry. With no trailing bytes,
    // "title" and "Song" give a body of 4 + 5 + 4 + 2 = 15 and a chunk of 27.
    uint64_t bodySize = 4 + info.trailing.size();
    for (const auto& entry : info.entries) bodySize += entry.key.size() + entry.value.size() + 2;
    if (bodySize + 12 > kMaxChunk) return fail("CAF Information exceeds 16 MiB");
    Bytes chunk{'i', 'n', 'f', 'o'};
    chunk.reserve(static_cast<size_t>(bodySize + 12));
    // The stored size covers the body only, without the 12 bytes of type and size.
    lib::appendBigEndian64(chunk, bodySize);
    lib::appendBigEndian32(chunk, static_cast<uint32_t>(info.entries.size()));
    for (const auto& entry : info.entries) {
        chunk.insert(chunk.end(), entry.key.begin(), entry.key.end());
        chunk.push_back(0);
        chunk.insert(chunk.end(), entry.value.begin(), entry.value.end());
        chunk.push_back(0);
    }
    chunk.insert(chunk.end(), info.trailing.begin(), info.trailing.end());
    return chunk;
}

Outcome<CafFile> rewrite(const media::CallerStream& stream, const CafFile& file) {
    auto chunk = informationChunk(file.info);
    if (!chunk) return chunk.failure();
    uint64_t offset = 0;
    uint64_t oldLength = 0;
    if (file.info_index) {
        const auto& old = file.chunks[*file.info_index];
        offset = old.offset;
        // Covers the header as well as the body, since the new chunk brings its own header.
        // Without an old chunk the length stays 0 and nothing is overwritten.
        oldLength = 12 + old.size;
    } else {
        // A first Information chunk goes just before the audio data.
        const auto data = std::find_if(file.chunks.begin(), file.chunks.end(), [](const CafChunk& c) {
            return std::equal(c.chunk_type.begin(), c.chunk_type.end(), "data");
        });
        offset = data->offset;
    }
    if (auto replaced = stream.replace_span(offset, oldLength, *chunk); !replaced) return replaced.failure();
    // Besides proving the write, the second read supplies chunk offsets and an info index that fit
    // the changed file; those in the old CafFile may no longer do so.
    auto reread = read_chunks(stream);
    if (!reread) return reread.failure();
    if (!info_equal(reread->info, file.info)) return fail("Complete CAF metadata readback failed");
    return reread;
}

}  // namespace

void set_entry(CafInformation& info, const std::string& key, const std::string& value) {
    auto& entries = info.entries;
    if (value.empty()) {
        // Removes duplicates too, since a remaining one would become the value that find_entry
        // returns.
        std::erase_if(entries, [&](const CafInfoEntry& entry) { return matchesKey(entry, key); });
        return;
    }
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const CafInfoEntry& entry) { return matchesKey(entry, key); });
    // Later duplicates of the key are left as they are.
    if (found != entries.end()) *found = {key, value};
    else entries.push_back({key, value});
}

Outcome<std::string> join_values(const std::vector<std::string>& values) {
    std::string joined;
    for (const auto& value : values) {
        // A comma inside a value would split it in two at the next read.
        if (value.find(',') != std::string::npos) {
            return fail("CAF list values cannot contain commas; commas separate native values");
        }
        // Comparing addresses rather than testing joined for emptiness keeps a leading empty
        // value: "" and "a" give ",a".
        if (&value != &values.front()) joined += ',';
        joined += value;
    }
    return joined;
}

// Returns the first match as a pointer into info.entries, valid only until the entries are
// changed.
const CafInfoEntry* find_entry(const CafInformation& info, const std::string& name) {
    for (const auto& entry : info.entries) {
        if (matchesKey(entry, name)) return &entry;
    }
    return nullptr;
}

// Order counts as well as content, and the trailing bytes must match too.
bool info_equal(const CafInformation& left, const CafInformation& right) {
    if (left.entries.size() != right.entries.size() || left.trailing != right.trailing) return false;
    for (size_t i = 0; i < left.entries.size(); ++i) {
        if (left.entries[i].key != right.entries[i].key || left.entries[i].value != right.entries[i].value) {
            return false;
        }
    }
    return true;
}

Outcome<structured::Value> apply_edits(const media::CallerStream& stream, const structured::Value* edits) {
    auto file = read_chunks(stream);
    if (!file) return file.failure();
    if (edits == nullptr) return inspect(*file);
    if (auto checked = checkDocument(*edits); !checked) return checked.failure();
    // Kept to compare the net result, so edits that cancel out cause no write.
    const CafInformation original = file->info;
    if (auto fields = editFields(*file, *edits); !fields) return fields.failure();
    if (const auto* custom = structured::findMember(*edits, "__custom")) {
        if (auto edited = editCustom(*file, *custom); !edited) return edited.failure();
    }
    if (info_equal(file->info, original)) return inspect(*file);
    auto written = rewrite(stream, *file);
    if (!written) return written.failure();
    return inspect(*written);
}

}  // namespace tagsmith::caf
