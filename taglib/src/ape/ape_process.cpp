// The APEv2 entry for Monkey's Audio, Musepack, WavPack and TAK files: the
// trailing tag read, the edit document applied to its items in one pass,
// and the tag rewritten in its own span when anything changed.
#include <cstring>
#include <set>

#include "ape/ape_inspection.h"
#include "ape/ape_keys.h"
#include "ape/ape_tag.h"
#include "ape/cover_art.h"
#include "media/native_modules.h"
#include "media/summary_fields.h"
#include "rich/custom_name.h"
#include "rich/value_list.h"
#include "tak/tak_metadata.h"

namespace tagsmith::ape {

namespace {

using structured::Value;

// Limits the summed values of binary items under cover-art keys, descriptions included. A sum
// equal to the limit still passes.
constexpr uint64_t kMaxArtworkInspection = 16777216;
// This is 16777216 - 64, so the items together with the 32-byte header and 32-byte footer that
// render_tag adds stay within 16 MiB.
constexpr uint64_t kMaxItemBytes = 16777152;

// Offset and length are the stretch of the stream that process hands to the writer for
// replacement, header and footer included.
struct TagSpan {
    ApeTagRecord tag;
    uint64_t offset = 0;
    uint64_t length = 0;
};

// Outside Tak, a stream of 10000 bytes that closes with a 128-byte ID3v1 tag gives end 9872. A
// 500-byte APE tag before it then yields offset 9372 and length 500. Without an APE tag the result
// is offset 9872 and length 0, so a new tag goes in ahead of the ID3v1 bytes.
Outcome<TagSpan> read_span(const media::CallerStream& stream, std::string_view kind) {
    if (kind == "Tak") {
        auto layout = tak::read_layout(stream);
        if (!layout) return layout.failure();
        return TagSpan{std::move(layout->tag), layout->ape_offset, layout->ape_size};
    }
    if (kind != "Ape" && kind != "Mpc" && kind != "WavPack") return fail("Not an APE-tagged container");
    auto length = stream.length();
    if (!length) return length.failure();
    uint64_t end = *length;
    // Offsets are unsigned, so a shorter stream must skip this step or end - 128 would wrap.
    if (end >= 128) {
        auto tail = tak::read_at(stream, end - 128, 3);
        if (!tail) return tail.failure();
        if (std::memcmp(tail->data(), "TAG", 3) == 0) end -= 128;
    }
    auto trailing = read_trailing_tag(stream, end);
    if (!trailing) return trailing.failure();
    return TagSpan{std::move(trailing->tag), trailing->start, end - trailing->start};
}

// Puts one zero byte between neighbours and none at the end, so "a" and "b" make three bytes. An
// empty list and a list of one empty string both give empty text, which the callers take as a
// removal.
std::string joined(const std::vector<std::string>& values) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) text += (i ? std::string(1, '\0') : std::string()) + values[i];
    return text;
}

ApeItemRecord text_item(std::string key, const std::string& text) {
    return {std::move(key), ItemKind::Text, Bytes(text.begin(), text.end()), false};
}

bool is_field(std::string_view key) {
    for (const auto& row : field_table()) {
        if (row.name == key) return true;
    }
    return false;
}

// A name present in "__values" is taken from there and its plain edit is not looked at. Failure
// can come after some items have already changed in memory, so the tag must be dropped then, as
// process does by returning before it writes.
Outcome<bool> apply_fields(const Value& edits, const Value* values, ApeTagRecord& tag) {
    bool changed = false;
    for (const auto& row : field_table()) {
        const std::string name(row.name);
        std::string next, current;
        const ApeItemRecord* item = find_item(tag.items, row.key);
        if (values && values->contains(name)) {
            if (!row.multiple) return fail("Multiple-value editing unavailable for this field");
            auto list = rich::parse_value_list((*values)[name]);
            if (!list) return list.failure();
            next = joined(*list);
            if (item && item->kind == ItemKind::Text) current = item->text();
        } else if (const Value* edit = structured::findMember(edits, name)) {
            if (!edit->is_string()) return fail("Fields must be strings");
            next = edit->get<std::string>();
            if (next.size() > 65536 || next.find('\0') != std::string::npos) return fail("Invalid metadata field");
            // A plain edit is compared with the first value alone. With "A" and "B" stored,
            // sending "A" changes nothing and keeps "B", while sending "C" replaces both. The kind
            // test keeps binary items, which have no values, away from front().
            if (item && item->is_text_like()) current = item_values(*item).front();
        } else {
            continue;
        }
        // This comes before the read-only test so that a value sent back unchanged is accepted
        // even when the tag or item is protected.
        if (next == current) continue;
        if (tag.read_only || (item && (item->read_only || item->kind != ItemKind::Text))) return fail(name + " is read-only");
        // The item pointer leads into tag.items and must not be used after this call. A replaced
        // field moves to the end of the list, and empty text leaves it removed.
        remove_items(tag.items, row.key);
        if (!next.empty()) tag.items.push_back(text_item(std::string(row.key), next));
        changed = true;
    }
    // The loop above walks the field table, so it does not notice names that the table lacks. They
    // are caught here.
    if (values) {
        for (const auto& [name, list] : values->items()) {
            bool multiple = false;
            for (const auto& row : field_table()) multiple = multiple || (row.name == name && row.multiple);
            if (!multiple) return fail("Unknown multiple-value field");
        }
    }
    return changed;
}

Outcome<bool> apply_custom(const Value& custom, ApeTagRecord& tag) {
    if (custom.size() > 128) return fail("At most 128 custom edits are supported");
    bool changed = false;
    std::set<std::string> seen;
    for (const auto& [name, list] : custom.items()) {
        if (auto valid = rich::validate_custom_name(name); !valid) return valid.failure();
        std::string lower = name;
        // Items are matched without regard to ASCII case, so "Mood" and "MOOD" would edit the same
        // item. Folding the name makes the second one fail instead of overwriting the first.
        for (auto& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (!seen.insert(lower).second || is_reserved_custom_name(name))
            return fail("Duplicate/reserved custom name; use its dedicated field");
        auto values = rich::parse_value_list(list);
        if (!values) return values.failure();
        const std::string text = joined(*values);
        if (auto key = check_item_key(name); !key) return key.failure();
        const ApeItemRecord* item = find_item(tag.items, name);
        // A list sent back as it stands is no edit, even of a read-only tag.
        if ((!item && text.empty()) || (item && item->is_text_like() && item->text() == text)) continue;
        if (tag.read_only || (item && (item->read_only || item->kind != ItemKind::Text)))
            return fail("Custom item is read-only or non-text");
        remove_items(tag.items, name);
        // The new item takes the spelling used in the edit, which may differ in case from the one
        // it replaces.
        if (!text.empty()) tag.items.push_back(text_item(name, text));
        changed = true;
    }
    return changed;
}

Outcome<bool> apply(const Value& edits, ApeTagRecord& tag) {
    if (!edits.is_object()) return fail("Edits must be an object");
    // Unknown keys are refused before the first item is touched.
    for (const auto& [key, value] : edits.items()) {
        if (!is_field(key) && key != "__values" && key != "__custom" && key != "__artwork")
            return fail("Unknown metadata field");
    }
    // Success can still carry a null pointer, which stands for an absent member, hence the second
    // test on custom below.
    auto values = media::optional_object_member(edits, "__values");
    if (!values) return values.failure();
    auto custom = media::optional_object_member(edits, "__custom");
    if (!custom) return custom.failure();
    auto fields = apply_fields(edits, *values, tag);
    if (!fields) return fields;
    bool changed = *fields;
    if (*custom) {
        auto customChanged = apply_custom(**custom, tag);
        if (!customChanged) return customChanged;
        changed = changed || *customChanged;
    }
    if (const Value* artwork = structured::findMember(edits, "__artwork")) {
        auto pictures = apply_artwork(*artwork, tag);
        if (!pictures) return pictures;
        changed = changed || *pictures;
    }
    return changed;
}

}  // namespace

Outcome<structured::Value> process(const media::CallerStream& stream, std::string_view kind,
                                   const structured::Value* edits) {
    if (auto at = stream.rewind(); !at) return at.failure();
    auto span = read_span(stream, kind);
    if (!span) return span.failure();
    uint64_t artworkBytes = 0;
    // The sum is checked before either inspection or editing, so oversized artwork stops both.
    for (const auto& item : span->tag.items) {
        if (item.kind == ItemKind::Binary && cover_art_type(item.key)) artworkBytes += item.value.size();
    }
    if (artworkBytes > kMaxArtworkInspection) return fail("Artwork exceeds 16 MiB inspection bounds");
    if (!edits) return inspect(span->tag, kind);

    auto changed = apply(*edits, span->tag);
    if (!changed) return changed.failure();
    if (*changed) {
        uint64_t size = 0;
        // The 9 bytes are the 4-byte size, the 4-byte flags and the zero after the key. Key
        // "Title" with value "Song" counts 5 + 4 + 9 = 18.
        for (const auto& item : span->tag.items) size += item.key.size() + item.value.size() + 9;
        if (size > kMaxItemBytes) return fail("APE metadata exceeds 16 MiB");
        if (auto at = stream.rewind(); !at) return at.failure();
        // Offset and length still describe the tag as it was read, whatever the edits did to its
        // items.
        if (auto written = tak::write_tag(stream, span->tag, span->offset, span->length); !written)
            return written.failure();
    }
    return inspect(span->tag, kind);
}

}  // namespace tagsmith::ape
