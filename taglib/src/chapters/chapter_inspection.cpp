/*
 * Summarizes the chapters of a tag by collecting its records up to the limit and checking their
 * graph.
 */
#include "chapters/chapter_inspection.h"

#include "chapters/chapter_frame_records.h"
#include "chapters/chapter_graph.h"

namespace tagsmith::chapters {

structured::Value inspect_tag(const lib::ParsedId3Tag& tag) {
    uint64_t count = 0;
    // Counted apart from the records, which stop at the limit: 600 chapter frames give recordCount
    // 600, 512 records, and limited true.
    for (const auto& frame : tag.frames) count += isChapterFrame(frame) ? 1 : 0;
    auto records = collect_chapter_frame_records(tag, kMaxChapterRecords);
    // Checked before the records are moved into the summary.
    const auto graph = validate_graph(records);
    structured::Value summary = structured::Value::object();
    structured::appendMember(summary, "records", structured::Value(std::move(records)));
    structured::appendMember(summary, "writable", count <= kMaxChapterRecords && graph.ok());
    structured::appendMember(summary, "limited", count > kMaxChapterRecords);
    structured::appendMember(summary, "recordCount", count);
    structured::appendMember(summary, "reason", graph.ok() ? std::string() : graph.error());
    return summary;
}

}  // namespace tagsmith::chapters
