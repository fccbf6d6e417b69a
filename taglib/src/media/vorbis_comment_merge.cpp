/*
 * Applies edits to a native comment block in memory. The merge compares a generic tag before and
 * after an edit and rewrites the fields that differ, custom edits replace comments by name, and
 * the size check adds up the result. Both editing functions change the block in place and do not
 * undo anything: after a failure the edits made up to that point remain in it.
 */
#include "media/vorbis_comment_merge.h"
#include "unicode/ascii_case.h"

#include <algorithm>

#include "media/media_inspection.h"
#include "media/summary_fields.h"
#include "rich/value_list.h"

namespace tagsmith::media {

namespace {

// A '=' would end the name early, because it separates name and value in a stored comment.
bool validFieldName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte <= 0x7D && byte != '=';
    });
}

// The summary fields' kinds, and the totals and year that their edits
// also write or clear, so a track total is never lost.
std::vector<ItemKind> mergedKinds() {
    std::vector<ItemKind> kinds;
    for (const auto& row : key_table(TagType::VorbisComments)) {
        kinds.push_back(row.kind);
        if (row.kind == ItemKind::TrackNumber) kinds.push_back(ItemKind::TrackTotal);
        if (row.kind == ItemKind::DiscNumber) kinds.push_back(ItemKind::DiscTotal);
        if (row.kind == ItemKind::RecordingDate) kinds.push_back(ItemKind::Year);
    }
    return kinds;
}

}  // namespace

Status merge_vorbis_comments(VorbisCommentBlock& block, const MediaTag& before, const MediaTag& after) {
    for (ItemKind kind : mergedKinds()) {
        if (before.texts(kind) == after.texts(kind)) continue;
        // A changed kind loses each comment whose name maps to it, and the new texts go to the end
        // under the name from vorbis_name. An empty new list thus deletes the field. Comments with
        // invalid names go in the same pass, so they stay if no field changed.
        std::erase_if(block.comments, [&](const VorbisComment& comment) {
            return vorbis_kind(comment.name) == kind || !validFieldName(comment.name);
        });
        for (auto& text : after.texts(kind)) block.comments.push_back({std::string(vorbis_name(kind)), std::move(text)});
    }
    if (before.pictures == after.pictures) return Done{};
    std::vector<VorbisPicture> pictures;
    for (const auto& picture : after.pictures) {
        // A picture that already stood in the block keeps its stored record. Information is
        // computed just for new ones.
        auto kept = std::find_if(block.pictures.begin(), block.pictures.end(),
                                 [&](const VorbisPicture& stored) { return stored.picture == picture; });
        VorbisPicture placed;
        if (kept != block.pictures.end()) {
            placed = *kept;
        } else {
            auto computed = with_picture_information(picture);
            if (!computed) return computed.failure();
            placed = std::move(*computed);
        }
        // One file icon of each kind: the last one given wins.
        auto same = std::find_if(pictures.begin(), pictures.end(), [&](const VorbisPicture& earlier) {
            return (picture.type == 1 || picture.type == 2) && earlier.picture.type == picture.type;
        });
        // Replacing in place keeps the earlier position: pictures A, B, C of types 1, 3, 1 end as
        // C, B.
        if (same != pictures.end()) *same = std::move(placed);
        else pictures.push_back(std::move(placed));
    }
    block.pictures = std::move(pictures);
    return Done{};
}

Status validate_custom_edits(VorbisCommentBlock& block, const structured::Value& custom) {
    if (custom.size() > 128) return fail("At most 128 custom edits are supported");
    std::vector<std::string> names;
    for (const auto& member : custom.items()) {
        const std::string& name = member.key();
        const structured::Value& value = member.value();
        if (auto valid = validate_vorbis_custom_name(name); !valid) return valid;
        // Names compare without ASCII case, as in the erase below, so title and TITLE in one
        // request are duplicates.
        if (std::any_of(names.begin(), names.end(), [&](const std::string& earlier) { return unicode::equalsIgnoringAsciiCase(earlier, name); })) {
            return fail("Duplicate custom names");
        }
        names.push_back(name);
        auto values = rich::parse_value_list(value);
        if (!values) return values.failure();
        std::vector<std::string> current;
        for (const auto& comment : block.comments) {
            if (unicode::equalsIgnoringAsciiCase(comment.name, name)) current.push_back(comment.value);
        }
        // Equal values in equal order leave the comments in place with their old spelling.
        // Otherwise they are removed and added at the end under the name as given; an empty list
        // just removes them.
        if (current == *values) continue;
        std::erase_if(block.comments, [&](const VorbisComment& comment) { return unicode::equalsIgnoringAsciiCase(comment.name, name); });
        for (auto& text : *values) block.comments.push_back({name, std::move(text)});
    }
    return Done{};
}

Status check_vorbis_size(const VorbisCommentBlock& block) {
    uint64_t estimate = block.vendor.size();
    for (const auto& comment : block.comments) estimate += comment.name.size() + comment.value.size() + 4;
    for (const auto& picture : block.pictures) estimate += picture.picture.data.size() + picture.picture.description.size() + 128;
    // The bound is 64 bytes below 16 MiB and may be reached exactly. For FLAC, writeFlac also
    // holds each rendered block to its own limit.
    if (estimate > 16777152) return fail("Vorbis metadata exceeds 16 MiB");
    return Done{};
}

}  // namespace tagsmith::media
