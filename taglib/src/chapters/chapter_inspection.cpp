#include "chapters/chapter_inspection.h"

#include "chapters/chapter_frame_records.h"
#include "structured/value_equality.h"

namespace tagsmith::chapters {

namespace {

// The identity rule of the graph check, the only one that protected records can reach.
std::string graphProblem(const std::vector<structured::Value>& records) {
    for (const auto& record : records) {
        const auto* id = structured::findMember(record, "elementId");
        if (!id || !id->is_string()) return "Opaque chapter identities prevent graph editing";
    }
    return {};
}

}  // namespace

structured::Value inspect_tag(const lib::ParsedId3Tag& tag) {
    uint64_t count = 0;
    for (const auto& frame : tag.frames) count += isChapterFrame(frame) ? 1 : 0;
    auto records = collect_chapter_frame_records(tag, kMaxChapterRecords);
    const std::string reason = graphProblem(records);
    structured::Value summary = structured::Value::object();
    structured::appendMember(summary, "records", structured::Value(std::move(records)));
    structured::appendMember(summary, "writable", count <= kMaxChapterRecords && reason.empty());
    structured::appendMember(summary, "limited", count > kMaxChapterRecords);
    structured::appendMember(summary, "recordCount", count);
    structured::appendMember(summary, "reason", reason);
    return summary;
}

Outcome<rich::FrameEditPlan> plan_tag_edits(const lib::ParsedId3Tag& tag, const structured::Value& edits) {
    if (structured::sameValue(inspect_tag(tag)["records"], edits)) return rich::FrameEditPlan{};
    return fail("Chapter editing is unavailable; original preserved");
}

Outcome<rich::FrameEditPlan> parse_repair_plan(const lib::ParsedId3Tag&, const structured::Value&, const structured::Value&) {
    return fail("Chapter repair source is incomplete or changed; review again");
}

}  // namespace tagsmith::chapters
