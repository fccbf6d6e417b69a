/*
 * Carries out an accepted edit: builds the new tag, plans byte spans for the native text, the ID3
 * chunk and the DST index, and then writes them. Spans and relocations use offsets of the old
 * file, so planning has to be complete before the first write. Chapter offsets and index entries
 * are corrected for sound data that moves. At the end the stream is read again and compared with
 * the document expected from the new tag.
 */
#include "dsdiff/dff_rewrite.h"

#include <algorithm>

#include "chapters/offset_relocation.h"
#include "dsdiff/dff_inspection.h"
#include "legacy/legacy_header.h"
#include "media/embedded_id3_document.h"
#include "lib/basic_fields_reader.h"
#include "lib/big_endian.h"
#include "rich/edit_application.h"
#include "rich/tag_inspection.h"
#include "structured/value_equality.h"

namespace tagsmith::dff {

namespace {

using structured::Value;

const Value& member(const Value& document, const char* key) {
    static const Value null;
    const Value* found = structured::findMember(document, key);
    return found ? *found : null;
}

// Anything that is not an array, such as the null of a missing member, counts as empty.
bool emptyArray(const Value& value) { return !value.is_array() || value.empty(); }

// Without an ID3 chunk the native title and artist stand in for the tag.
void seedFromNativeText(const DffFile& file, lib::ParsedId3Tag& tag) {
    for (auto [key, id] : {std::pair{"title", "TIT2"}, std::pair{"artist", "TPE1"}}) {
        const std::string* text = file.native(key);
        if (!text || text->empty()) continue;
        lib::Id3FrameRecord frame;
        frame.id = id;
        // Text encoding 3 is UTF-8 in ID3v2.4, and the native text is plain ASCII, so its bytes
        // are valid as they stand.
        frame.body.push_back(3);
        frame.body.insert(frame.body.end(), text->begin(), text->end());
        rich::write_frame(frame.raw, id, frame.body, 4);
        tag.frames.push_back(std::move(frame));
    }
}

// Keeps a new tag out of a file whose native text carries all it holds.
bool needsNewId3Chunk(const DffFile& file, const Value& after, NativeAction action, bool tagUnchanged) {
    // Native text holds one title and one artist. Whatever goes beyond that, here and in the two
    // checks below, needs a tag under every policy.
    for (const char* key : {"artwork", "custom", "chapters", "lyrics"})
        if (!emptyArray(member(after, key))) return true;
    if (has_other_field_values(member(after, "fields"))) return true;
    const Value& multiple = member(after, "multiple");
    for (const char* key : {"title", "artist"}) {
        const Value* values = structured::findMember(multiple, key);
        if (values && values->is_array() && values->size() > 1) return true;
    }
    const bool native = !file.nativeText.empty();
    switch (action) {
        // Under sync, existing native text takes the new title or artist, so a tag is needed just
        // when there is none and something changed.
        case NativeAction::Sync: return !(native || tagUnchanged);
        // Under removal the native values have to move into a tag or they would be lost.
        case NativeAction::Remove: return !(tagUnchanged && !native);
        // Preserved native text cannot take the change, so an edit has to go into a tag.
        case NativeAction::Preserve: return !tagUnchanged;
    }
    return true;
}

std::vector<Relocation> relocationsOf(const std::vector<DffSpan>& spans) {
    std::vector<Relocation> out;
    for (const auto& span : spans) out.push_back({span.start, span.oldLength, span.bytes.size()});
    return out;
}

// Keeps one span per start offset. A second plan for the same chunk replaces the first, where two
// would rewrite the same old bytes twice.
void putSpan(std::vector<DffSpan>& spans, DffSpan span) {
    for (auto& planned : spans) {
        if (planned.start == span.start) {
            planned = std::move(span);
            return;
        }
    }
    spans.push_back(std::move(span));
}

Outcome<Value> expectedDocument(ByteSpan tag) {
    auto parsed = lib::readBasicFields(tag);
    if (!parsed) return parsed.failure();
    return rich::inspect_tag(*parsed);
}

}  // namespace

// A value that is not a string counts as content, while an empty string does not.
bool has_other_field_values(const Value& fields) {
    if (!fields.is_object()) return false;
    for (const auto& [name, value] : fields.items()) {
        if (name == "artist" || name == "title") continue;
        if (!value.is_string() || !value.get_ref<const std::string&>().empty()) return true;
    }
    return false;
}

// Maps an old offset to its new place by adding the growth of the spans that end at or before it.
// If 40 bytes at 100 become 60, offset 500 moves to 520 and 140 to 160, while 120, inside the
// span, stays. Applied to the old file length it gives the new one.
Outcome<uint64_t> relocate_offset(const std::vector<Relocation>& relocations, uint64_t offset) {
    int64_t moved = static_cast<int64_t>(offset);
    for (const auto& r : relocations)
        if (r.start + r.oldLength <= offset) moved += static_cast<int64_t>(r.newLength) - static_cast<int64_t>(r.oldLength);
    if (moved < 0 || static_cast<uint64_t>(moved) > media::kMaxStreamLength) return fail("DFF relocated offset exceeds bounds");
    return static_cast<uint64_t>(moved);
}

// Tells whether chapter offsets need work: a span behind the sound data leaves its body offset as
// it was.
bool sound_data_moves(const std::vector<Relocation>& relocations, const std::vector<DffChunk>& chunks) {
    for (const auto& chunk : chunks) {
        if (!chunk.is("DSD ") && !chunk.is("DST ")) continue;
        auto moved = relocate_offset(relocations, chunk.body());
        if (moved && *moved != chunk.body()) return true;
    }
    return false;
}

Outcome<DffSpan> plan_id3_span(const media::CallerStream& stream, const DffFile& file, ByteSpan tag) {
    Bytes bytes(tag.begin(), tag.end());
    // A new tag goes to the very end of the file, so it does not move the sound data.
    if (!file.id3Chunk) return DffSpan{encode_chunk("ID3 ", bytes), file.physicalLength, 0};
    auto extent = legacy::parseLegacyHeader(file.id3Body);
    if (!extent) return extent.failure();
    // The zero padding behind the old tag stays behind the new one.
    bytes.insert(bytes.end(), file.id3Body.begin() + static_cast<ptrdiff_t>(*extent), file.id3Body.end());
    const DffChunk& chunk = *file.id3Chunk;
    const std::string id(chunk.id.begin(), chunk.id.end());
    Bytes encoded = encode_chunk(id, bytes);
    if (!file.id3InProp) return DffSpan{std::move(encoded), chunk.start, chunk.occupied()};
    auto old = read_chunk_body(stream, file.prop);
    if (!old) return old.failure();
    // Both are positions in the PROP body. With the body at 44 and a 60-byte chunk at 144 they are
    // 100 and 160, and the bytes outside that range are kept.
    const auto before = static_cast<ptrdiff_t>(chunk.start - file.prop.body());
    const auto after = static_cast<ptrdiff_t>(chunk.start + chunk.occupied() - file.prop.body());
    Bytes body(old->begin(), old->begin() + before);
    body.insert(body.end(), encoded.begin(), encoded.end());
    body.insert(body.end(), old->begin() + after, old->end());
    // The whole property is replaced, because its size field has to follow the new length of the
    // nested tag.
    return DffSpan{encode_chunk("PROP", body), file.prop.start, file.prop.occupied()};
}

Outcome<Value> rewrite(const media::CallerStream& stream, const DffFile& file, const Value& before, const Value& edits,
                       NativeAction action, bool forced) {
    auto start = lib::readBasicFields(file.id3Body);
    if (!start) return start.failure();
    // Seeding before the edits keeps a native title or artist that the caller did not mention, and
    // makes the frame comparison below measure the edits alone.
    if (!file.id3Chunk) seedFromNativeText(file, *start);
    auto built = rich::apply_edits(*start, edits);
    if (!built) return built.failure();
    Bytes tag = std::move(*built);
    auto parsed = lib::readBasicFields(tag);
    if (!parsed) return parsed.failure();
    const Value after = rich::inspect_tag(*parsed);

    std::vector<DffSpan> spans;
    auto native = native_text_edits(stream, file, before, after, action, forced);
    if (!native) return native.failure();
    if (*native) spans.push_back(std::move(**native));

    const bool tagUnchanged = media::same_frames(*start, *parsed);
    // An existing chunk is rewritten when its frames changed; a missing one is created just when
    // native text cannot carry the values.
    const bool id3Span = file.id3Chunk ? !tagUnchanged : needsNewId3Chunk(file, after, action, tagUnchanged);
    if (id3Span) {
        auto span = plan_id3_span(stream, file, tag);
        if (!span) return span.failure();
        spans.push_back(std::move(*span));
    }
    if (spans.empty()) return before;

    const Value& chapters = member(after, "chapters");
    // Chapter frames can hold byte offsets into the file, which go stale when a span ahead of the
    // sound data changes its length.
    if (chapters.is_array() && !chapters.empty() && sound_data_moves(relocationsOf(spans), file.chunks)) {
        std::vector<chapters::SoundExtent> sound;
        for (const auto& chunk : file.chunks)
            if (chunk.is("DSD ") || chunk.is("DST ")) sound.push_back({chunk.start, chunk.size});
        std::vector<chapters::ReplacedSpan> replaced;
        for (const auto& r : relocationsOf(spans)) replaced.push_back({r.start, r.oldLength, r.newLength});
        Bytes moved = tag;
        if (auto relocated = chapters::relocate_dff_offsets(moved, sound, replaced); !relocated) return relocated.failure();
        if (moved != tag) {
            tag = std::move(moved);
            auto span = plan_id3_span(stream, file, tag);
            if (!span) return span.failure();
            // Replaces the tag span planned above, or adds one when native text was the sole
            // change so far.
            putSpan(spans, std::move(*span));
        }
    }
    // Taken after the relocation, since the readback will show the moved chapter offsets.
    auto expected = expectedDocument(tag);
    if (!expected) return expected.failure();

    // Fixed before the index span is added. That span keeps its length, so it shifts nothing.
    const std::vector<Relocation> relocations = relocationsOf(spans);
    auto newLength = relocate_offset(relocations, file.physicalLength);
    if (!newLength) return newLength.failure();
    if (file.dstIndex) {
        auto index = read_chunk_body(stream, *file.dstIndex);
        if (!index) return index.failure();
        Bytes updated = *index;
        const size_t entries = std::min(file.dstFrames.size(), updated.size() / 12);
        for (size_t i = 0; i < entries; ++i) {
            auto offset = relocate_offset(relocations, file.dstFrames[i].offset);
            if (!offset) return offset.failure();
            Bytes entry;
            lib::appendBigEndian64(entry, *offset);
            // Overwrites the 8 offset bytes of the entry and leaves the 4 length bytes, as the
            // frames themselves do not change.
            std::copy(entry.begin(), entry.end(), updated.begin() + static_cast<ptrdiff_t>(12 * i));
        }
        if (updated != *index) spans.push_back({encode_chunk("DSTI", updated), file.dstIndex->start, file.dstIndex->occupied()});
    }

    // Checked for the full plan ahead of the first write, so a span that is too large leaves the
    // stream untouched.
    for (const auto& span : spans)
        if (span.bytes.size() > kMaxBody) return fail("DFF changed metadata exceeds the complete 16 MiB span budget");
    // Written from the back to the front, so the old offsets stay valid: replacing at 900 first
    // leaves a span at 100 where it was.
    std::sort(spans.begin(), spans.end(), [](const DffSpan& a, const DffSpan& b) { return a.start > b.start; });
    for (const auto& span : spans)
        if (auto put = stream.replace_span(span.start, span.oldLength, span.bytes); !put) return put.failure();
    // The size field at offset 4 counts the bytes behind the first 12, so a new length of 1000 is
    // stored as 988.
    Bytes formSize;
    lib::appendBigEndian64(formSize, *newLength - 12);
    if (auto put = stream.replace_span(4, formSize.size(), formSize); !put) return put.failure();

    auto reread = read_chunks(stream);
    if (!reread) return reread.failure();
    auto readback = inspect(*reread);
    if (!readback) return readback.failure();
    // A new reader warning makes the document read only, so a layout the reader objects to fails
    // here as well as a wrong length.
    bool same = member(*readback, "sourceReadOnly") != true && reread->physicalLength == *newLength;
    for (const char* key : {"fields", "multiple", "artwork", "custom", "chapters", "lyrics"})
        same = same && structured::sameValue(member(*readback, key), member(*expected, key));
    if (!same) return fail("DFF complete metadata/index readback failed");
    return readback;
}

}  // namespace tagsmith::dff
