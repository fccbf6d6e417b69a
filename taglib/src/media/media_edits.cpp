/*
 * Takes a request and a stream, finds the container and sends the file down one of two paths.
 * Containers with a module of their own get the decoded request and return a finished document.
 * The others are read into a MediaFile, and edits go to a copy of its tag: summary fields first,
 * then value lists, then artwork. That copy is merged into the native tag, written and read back
 * for the answer. A null request means inspection on both paths, and on the generic path the
 * stream is first written after the edits have been checked.
 */
#include "media/media_edits.h"

#include <algorithm>
#include <string_view>

#include "media/caller_stream.h"
#include "media/container_probe.h"
#include "media/id3v2_binding.h"
#include "media/media_file.h"
#include "media/media_inspection.h"
#include "media/native_modules.h"
#include "media/summary_fields.h"
#include "media/vorbis_comment_io.h"
#include "media/vorbis_comment_merge.h"
#include "request/structured_input.h"
#include "rich/picture_record.h"
#include "rich/value_list.h"
#include "structured/value_equality.h"

namespace tagsmith::media {

namespace {

using structured::Value;

// Counted in bytes of the UTF-8 text, not in characters.
constexpr uint64_t kMaxFieldBytes = 65536;
// Shared by the new pictures of one request; pictures kept from the file do not count.
constexpr uint64_t kMaxNewArtwork = 16777216;

Outcome<Value> decode(const uint8_t* request, uint64_t length) {
    return request::decodeStructuredInput(std::string_view(reinterpret_cast<const char*>(request), length),
                                          kMaxEditRequest);
}

// The decoded request, or none for an inspection.
Outcome<std::optional<Value>> decodeIfAny(const uint8_t* request, uint64_t length) {
    // The pointer decides, not the length: a non-null request of length 0 is still decoded as an
    // edit.
    if (!request) return std::optional<Value>();
    auto decoded = decode(request, length);
    if (!decoded) return decoded.failure();
    return std::optional<Value>(std::move(*decoded));
}

bool allowedKey(const std::string& key, const KeyTable& table) {
    if (key == "__values" || key == "__custom" || key == "__artwork") return true;
    return summary_field_key(table, key).has_value();
}

// Unknown serves as "has no total", which callers test before they touch a total.
ItemKind totalOf(ItemKind kind) {
    return kind == ItemKind::TrackNumber ? ItemKind::TrackTotal : kind == ItemKind::DiscNumber ? ItemKind::DiscTotal
                                                                                               : ItemKind::Unknown;
}

// Compares with before, which holds what the host was shown, and changes tag. Fields missing from
// the edits stay as they are.
Status applySummaryFields(MediaTag& tag, const MediaTag& before, const Value& edits, const KeyTable& table,
                          const Value* values) {
    for (const auto& row : table) {
        const std::string name(row.name);
        // A field that also has a value list is left to applyValueLists, so the single text cannot
        // replace the list.
        if (values && values->contains(name)) continue;
        auto found = edits.find(name);
        if (found == edits.end()) continue;
        if (!found->is_string()) return fail("Fields must be strings");
        const std::string& text = found->get_ref<const std::string&>();
        // A text sent back unchanged keeps the stored items, including further values that the
        // summary may not show. As this comes before the size check, a long text already in the
        // file can be returned as it is.
        if (text == summary_text(before, row)) continue;
        if (text.size() > kMaxFieldBytes || text.find('\0') != std::string::npos) return fail("Invalid metadata field");
        tag.remove(row.kind);
        // The year is a separate item, so without this an old year would remain beside the new or
        // deleted date.
        if (row.kind == ItemKind::RecordingDate) tag.remove(ItemKind::Year);
        const ItemKind total = totalOf(row.kind);
        // The total is part of the number's text, so it goes with the old number: changing "3/12"
        // to "4" leaves no total of 12 behind.
        if (total != ItemKind::Unknown) tag.remove(total);
        // Empty text deletes the field, since the old items are already removed.
        if (text.empty()) continue;
        // Only track and disc numbers are split, at the first slash: "3/12" becomes number 3 and
        // total 12, while a genre with a slash stays whole. Without a slash, npos makes substr
        // take the full text.
        const size_t slash = total != ItemKind::Unknown ? text.find('/') : std::string::npos;
        tag.add(row.kind, text.substr(0, slash));
        if (slash != std::string::npos) tag.add(total, text.substr(slash + 1));
    }
    return Done{};
}

Status applyValueLists(MediaTag& tag, const Value& values, const KeyTable& table) {
    for (const auto& [name, list] : values.items()) {
        if (!is_multiple_value_field(name)) return fail("Unknown multiple-value field");
        auto parsed = rich::parse_value_list(list);
        if (!parsed) return parsed.failure();
        // The dereference relies on each name accepted by is_multiple_value_field also having a
        // row in this table.
        const ItemKind kind = *summary_field_key(table, name);
        // An equal list in the same order is no change; a different order is one, and the values
        // are then added again in the order given.
        if (tag.texts(kind) == *parsed) continue;
        tag.remove(kind);
        for (auto& text : *parsed) tag.add(kind, std::move(text));
    }
    return Done{};
}

// The array is the complete new picture list: a stored picture that it does not mention is
// dropped, and its order becomes the stored order.
Status applyArtwork(MediaTag& tag, const MediaTag& before, const Value& artwork) {
    if (!artwork.is_array()) return fail("Artwork must be an array");
    Value current = Value::array();
    // Numbered from 0, so that sourceIndex is also the position in before.pictures and in current.
    pictures_json(current, before.pictures, 0);
    if (structured::sameValue(artwork, current)) return Done{};
    if (artwork.size() > 64) return fail("At most 64 pictures are supported");
    std::vector<Picture> pictures;
    uint64_t newBytes = 0;
    for (const auto& entry : artwork) {
        auto index = entry.is_object() ? entry.find("sourceIndex") : entry.end();
        // An entry that equals the listed one at its sourceIndex stands for the stored picture.
        // Sending entries 1 and 0 in that order therefore swaps two pictures without new image
        // data. An entry that differs in any member is parsed as a new picture instead.
        if (index != entry.end() && index->is_number_integer() && index->get<int64_t>() >= 0 &&
            static_cast<uint64_t>(index->get<int64_t>()) < before.pictures.size() &&
            structured::sameValue(entry, current[index->get<size_t>()])) {
            pictures.push_back(before.pictures[index->get<size_t>()]);
            continue;
        }
        if (!entry.is_object()) return fail("Picture MIME required");
        auto record = rich::parse_picture_edit(entry);
        if (!record) return record.failure();
        newBytes += record->data.size();
        // The sum is tested after each picture: with new pictures of 10 MiB and 7 MiB, the second
        // one fails.
        if (newBytes > kMaxNewArtwork) return fail("Artwork exceeds 16 MiB");
        pictures.push_back({record->type, std::move(record->mime), std::move(record->description), std::move(record->data)});
    }
    // Assigned after the whole array has passed, so a failure leaves the pictures of the tag
    // untouched.
    tag.pictures = std::move(pictures);
    return Done{};
}

// The summary items of a secondary tag that an ID3v2 tag can hold; its
// year is a recording time there.
std::vector<TagItem> seeded_items(const MediaTag& other) {
    std::vector<TagItem> items;
    for (const auto& item : other.items) {
        // An empty frame marks a kind that has no ID3v2 binding, so such items are left out.
        if (item.kind == ItemKind::Unknown || !item.isText || id3_binding(item.kind).frame.empty()) continue;
        items.push_back(item);
        if (item.kind == ItemKind::Year) items.back().kind = ItemKind::RecordingDate;
    }
    return items;
}

// Reads the file again after a write, so the answer shows what was stored and not what was asked
// for.
Outcome<std::string> reread(const CallerStream& stream, Container container) {
    auto file = read_media_file(stream, container);
    if (!file) return file.failure();
    return inspect(*file);
}

Outcome<std::string> editGeneric(const CallerStream& stream, MediaFile& file, const Value& edits) {
    if (!edits.is_object()) return fail("Edits must be an object");
    const KeyTable& table = key_table(file.primaryType);
    // Checks the keys before anything else, so one unknown key rejects the whole request.
    for (const auto& [key, value] : edits.items()) {
        if (!allowedKey(key, table)) return fail("Unknown metadata field");
    }
    // What the file holds, and what the host was shown: a new primary tag
    // starts from the fields of the tag that was reported instead (RIFF INFO,
    // ID3v1), so editing one field does not drop the others from view.
    const MediaTag stored = file.primary ? *file.primary : MediaTag{file.primaryType, {}, {}};
    MediaTag tag = stored;
    if (!file.primary && file.other) tag.items = seeded_items(*file.other);
    // Three states are kept apart: stored is the primary tag in the file, before adds the seeded
    // items the host saw, and tag receives the edits. Edits are compared with before, but the
    // writers get stored, against which seeded items count as new.
    const MediaTag before = tag;

    auto values = optional_object_member(edits, "__values");
    if (!values) return values.failure();
    auto custom = optional_object_member(edits, "__custom");
    if (!custom) return custom.failure();
    const bool vorbis = file.primaryType == TagType::VorbisComments;
    // An empty object is accepted for other containers, so a host can send the same document shape
    // for each of them.
    if (!vorbis && *values && !(*values)->empty()) return fail("Multiple-value editing unavailable for this container");
    if (!vorbis && *custom && !(*custom)->empty()) return fail("Custom editing unavailable for this container");

    if (auto done = applySummaryFields(tag, before, edits, table, *values); !done) return done.failure();
    if (*values) {
        if (auto done = applyValueLists(tag, **values, table); !done) return done.failure();
    }
    if (auto artwork = edits.find("__artwork"); artwork != edits.end()) {
        if (auto done = applyArtwork(tag, before, *artwork); !done) return done.failure();
    }

    // The stream is handed over in the write call, the last step of each branch, so a failed
    // merge, check or rewrite leaves the file as it was.
    if (vorbis) {
        VorbisCommentBlock& block = *file.block;
        if (auto merged = merge_vorbis_comments(block, stored, tag); !merged) return merged.failure();
        if (*custom) {
            if (auto done = validate_custom_edits(block, **custom); !done) return done.failure();
        }
        if (auto bounded = check_vorbis_size(block); !bounded) return bounded.failure();
        if (auto written = write_vorbis_comments(stream, file.container, block); !written) return written.failure();
    } else {
        auto bytes = rewrite_id3_tag(file.id3->tag, stored, tag);
        if (!bytes) return bytes.failure();
        if (auto written = write_id3_tag(stream, *file.id3, *bytes); !written) return written.failure();
    }
    return reread(stream, file.container);
}

Outcome<Value> nativeDocument(const CallerStream& stream, Container container, const uint8_t* request,
                              uint64_t length) {
    auto edits = decodeIfAny(request, length);
    if (!edits) return edits.failure();
    const Value* value = *edits ? &**edits : nullptr;
    switch (container) {
        case Container::Asf: return asf::apply_edits(stream, value);
        case Container::Dsdiff: return dff::apply_policy(stream, value);
        case Container::Caf: return caf::apply_edits(stream, value);
        case Container::Dsf: return dsf::apply_edits(stream, value);
        case Container::Mp4: return ilst::apply_edits(stream, value);
        // The facts are read after the tag step, so they describe the stream as it stands after
        // any edit.
        case Container::Tak: {
            auto document = ape::process(stream, "Tak", value);
            if (!document) return document;
            auto facts = tak::read_metadata(stream);
            if (!facts) return facts.failure();
            return tak::extend_report(*facts, std::move(*document));
        }
        default: return ape::process(stream, container_name(container), value);
    }
}

Outcome<std::string> routeNative(const CallerStream& stream, Container container, const uint8_t* request,
                                 uint64_t length) {
    auto document = nativeDocument(stream, container, request, length);
    if (!document) return document.failure();
    // Compact output; bytes that are not valid UTF-8 become U+FFFD, where the default handler
    // would throw.
    return document->dump(-1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace

Outcome<std::string> apply_edits(const uint8_t* request, uint64_t requestLength, tagsmith_stream_fn callback, void* context) {
    // Null with length 0 is an inspection; null with any other length is refused.
    if (requestLength > kMaxEditRequest || (requestLength != 0 && request == nullptr)) return fail("Invalid edit span");
    const CallerStream stream(callback, context, request != nullptr);
    auto size = stream.length();
    if (!size) return size.failure();
    if (*size > kMaxStreamLength) return fail("Audio stream exceeds 4 GiB");
    if (auto at = stream.rewind(); !at) return at.failure();
    uint8_t first[16] = {};
    // A short or failed read only means that no signature matches.
    const bool haveFirst = stream.read_exact(first, sizeof first).ok();
    auto signature = haveFirst ? match_signature(ByteSpan(first, sizeof first)) : std::nullopt;
    // The signature read has moved the position, so the stream goes back to the start for
    // whichever reader comes next.
    if (auto at = stream.rewind(); !at) return at.failure();
    if (signature) return routeNative(stream, *signature, request, requestLength);

    auto container = probe_container(stream);
    if (!container) return container.failure();
    // These containers are recognised by the probe rather than by the first 16 bytes, but their
    // modules also take the raw request.
    if (*container == Container::Mp4 || is_ape_tagged(*container)) {
        return routeNative(stream, *container, request, requestLength);
    }
    auto file = read_media_file(stream, *container);
    if (!file) return file.failure();
    if (!request) return inspect(*file);
    // Decoded after the file was read, so an unreadable file is reported before a malformed
    // request.
    auto edits = decode(request, requestLength);
    if (!edits) return edits.failure();
    return editGeneric(stream, *file, *edits);
}

}  // namespace tagsmith::media
