/*
 * Reads a file of the generic path into a MediaFile, choosing by container between a Vorbis
 * comment block and an ID3v2 placement. The generic tag is derived from the native structure, and
 * both are kept: the first for showing and editing, the second for writing back. Without an ID3v2
 * tag, primary stays empty and other may supply the fields to report.
 */
#include "media/media_file.h"

#include "id3v1/tail_reader.h"
#include "media/id3v2_binding.h"
#include "media/vorbis_comment_io.h"

namespace tagsmith::media {

namespace {

// The ID3v1 tail of an MPEG or AAC stream, reported when there is no ID3v2 tag.
Outcome<std::optional<MediaTag>> readId3v1(const CallerStream& stream) {
    auto size = stream.length();
    if (!size) return size.failure();
    // Checked first because the subtraction below is unsigned and would wrap for a shorter stream.
    if (*size < id3v1::kTailSize) return std::optional<MediaTag>();
    Bytes tail(id3v1::kTailSize);
    if (auto at = stream.seek_to(*size - tail.size()); !at) return at.failure();
    if (auto got = stream.read_exact(tail.data(), tail.size()); !got) return got.failure();
    if (!id3v1::tailPresent(tail)) return std::optional<MediaTag>();
    auto inspection = id3v1::readTail(tail);
    // A tail that cannot be parsed counts as no tag, while a failed seek or read is an error.
    if (!inspection) return std::optional<MediaTag>();
    static constexpr std::pair<const char*, ItemKind> kFields[] = {
        {"title", ItemKind::TrackTitle}, {"artist", ItemKind::TrackArtist}, {"album", ItemKind::AlbumTitle},
        {"year", ItemKind::Year},        {"track", ItemKind::TrackNumber},  {"genre", ItemKind::Genre},
        {"comment", ItemKind::Comment},
    };
    MediaTag tag{TagType::Id3v1, {}, {}};
    const auto& fields = (*inspection)["fields"];
    for (const auto& [name, kind] : kFields) {
        const std::string text = fields.value(name, "");
        if (!text.empty()) tag.add(kind, text);
    }
    return std::optional<MediaTag>(std::move(tag));
}

}  // namespace

Outcome<MediaFile> read_media_file(const CallerStream& stream, Container container) {
    MediaFile file;
    file.container = container;
    if (is_vorbis_tagged(container)) {
        auto block = read_vorbis_comments(stream, container);
        if (!block) return block.failure();
        file.primaryType = TagType::VorbisComments;
        // Must come before the move below, which empties the block.
        file.primary = generic_tag_of(*block);
        file.block = std::move(*block);
        return file;
    }
    auto placement = read_id3_placement(stream, container);
    if (!placement) return placement.failure();
    if (placement->tag.tagSize > 0) file.primary = generic_tag_of(placement->tag);
    file.other = std::move(placement->riffInfo);
    // For these two containers the tail result replaces whatever other held, even when there is no
    // tail.
    if (!file.primary && (container == Container::Mpeg || container == Container::Aac)) {
        auto tail = readId3v1(stream);
        if (!tail) return tail.failure();
        file.other = std::move(*tail);
    }
    // A moved-from optional still has a value, so without the reset the placement would carry an
    // emptied tag.
    placement->riffInfo.reset();
    file.id3 = std::move(*placement);
    return file;
}

}  // namespace tagsmith::media
