/*
 * Turns the chapter frames of a tag into records one by one, so that a single unreadable frame
 * costs only its own detail.
 */
#include "chapters/chapter_frame_records.h"

#include "chapters/chapter_frame_parser.h"

namespace tagsmith::chapters {

bool isChapterFrame(const lib::Id3FrameRecord& frame) { return frame.id == "CHAP" || frame.id == "CTOC"; }

std::vector<structured::Value> collect_chapter_frame_records(const lib::ParsedId3Tag& tag, size_t limit) {
    std::vector<structured::Value> records;
    for (size_t position = 0; position < tag.frames.size() && records.size() < limit; ++position) {
        const auto& frame = tag.frames[position];
        if (!isChapterFrame(frame)) continue;
        // The position counts all frames of the tag, not just chapter frames: a CHAP after three
        // other frames gets sourceIndex 3.
        auto record = parse_frames(frame, position, tag.version);
        if (record) {
            records.push_back(std::move(*record));
            continue;
        }
        // The fallback has no elementId, so validate_graph refuses a list that holds it.
        structured::Value fallback = structured::Value::object();
        structured::appendMember(fallback, "sourceIndex", static_cast<uint64_t>(position));
        structured::appendMember(fallback, "kind", frame.id == "CHAP" ? "chapter" : "toc");
        structured::appendMember(fallback, "readOnly", true);
        structured::appendMember(fallback, "reason", record.error());
        records.push_back(std::move(fallback));
    }
    return records;
}

}  // namespace tagsmith::chapters
