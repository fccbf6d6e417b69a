/*
 * Turns a parsed layout into the edit document and carries an edit back into the stream in place.
 * apply_edits builds the current document, has the edit reviewed against it, and returns that
 * document when there are no edits, no changes or the same frames. Otherwise it replaces the tag,
 * patches the head, and reads the layout again to compare it with what was written before it
 * returns the new document.
 */
#include "dsf/dsf_metadata.h"

#include <algorithm>

#include "lib/basic_fields_reader.h"
#include "media/embedded_id3_document.h"
#include "media/native_modules.h"
#include "rich/edit_application.h"

namespace tagsmith::dsf {

namespace {

using structured::Value;

void putLittle64(Bytes& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

Outcome<Value> inspect(const DsfLayout& layout) {
    auto base = media::inspect_embedded_id3(layout.metadata);
    if (!base) return base.failure();
    Value document = std::move(base->document);
    const bool readOnly = layout.read_only || base->legacy;
    document["format"] = "Dsf";
    document["tagType"] = "Id3v2";
    document["sourceReadOnly"] = readOnly;
    document["requiresConversion"] = false;
    document["artworkWritable"] = !readOnly;
    media::drop_audio_offset(document);
    Value& warnings = document["warnings"];
    // The key may be absent, in which case the lookup gives null; appending needs an array.
    if (!warnings.is_array()) warnings = Value::array();
    for (const auto& warning : layout.warnings) warnings.push_back(warning);
    if (base->legacy) warnings.push_back("Older/special DSF ID3 is read only; container conversion review remains pending");
    if (readOnly) media::make_read_only(document, true);
    return document;
}

Outcome<Value> apply_edits(const media::CallerStream& stream, const Value* edits) {
    auto layout = read_chunks(stream);
    if (!layout) return layout.failure();
    auto before = inspect(*layout);
    if (!before || !edits) return before;
    if (!edits->is_object()) return fail("Edits must be an object");
    auto changes = media::review_embedded_edits(*edits, *before, {"Unknown DSF value field", "Unknown/invalid DSF field edit"});
    if (!changes) return changes.failure();
    if (!*changes) return before;
    // Tested after the review, so an edit that changes nothing succeeds on a read-only file too.
    if ((*before)["sourceReadOnly"] == true) return fail("DSF metadata is read only; unchanged copies preserve exact bytes");

    auto old = lib::readBasicFields(layout->metadata);
    if (!old) return old.failure();
    auto tag = rich::apply_edits(*old, *edits);
    if (!tag) return tag.failure();
    auto edited = lib::readBasicFields(*tag);
    if (!edited) return edited.failure();
    if (media::same_frames(*old, *edited)) return before;

    // A 1000-byte file whose 100-byte tag becomes 140 bytes long ends up with 1040.
    const uint64_t newLength = layout->file_length - layout->tag_size + tag->size();
    if (newLength > media::kMaxStreamLength) return fail("Edited DSF exceeds 4 GiB");
    // Zero bytes behind the old tag stay behind the new one; a file without
    // a tag gets one at the data end, which is then its end.
    if (auto put = stream.replace_span(layout->metadata_offset, layout->tag_size, *tag); !put) return put.failure();
    // Total size and pointer are neighbours at 12 and 20, so one 16-byte write covers both. The
    // pointer is written each time because it was 0 in a file without a tag.
    Bytes head;
    putLittle64(head, newLength);
    putLittle64(head, layout->metadata_offset);
    if (auto put = stream.replace_span(kTotalSizeOffset, head.size(), head); !put) return put.failure();

    auto after = read_chunks(stream);
    if (!after) return after.failure();
    if (after->metadata_offset != layout->metadata_offset || after->file_length != newLength ||
        after->metadata.size() < tag->size() || !std::equal(tag->begin(), tag->end(), after->metadata.begin()))
        return fail("Exact DSF ID3/header readback failed");
    return inspect(*after);
}

}  // namespace tagsmith::dsf
