#include "lyrics/lyric_records.h"

#include "structured/value_equality.h"

namespace tagsmith::lyrics {

structured::Value validate_records(const lib::ParsedId3Tag& tag) {
    uint64_t count = 0;
    structured::Value records = structured::Value::array();
    for (size_t position = 0; position < tag.frames.size(); ++position) {
        const auto& frame = tag.frames[position];
        if (frame.id != "USLT" && frame.id != "SYLT") continue;
        ++count;
        if (records.size() == kMaxLyricRecords) continue;
        structured::Value record = structured::Value::object();
        structured::appendMember(record, "sourceIndex", static_cast<uint64_t>(position));
        structured::appendMember(record, "kind", frame.id == "USLT" ? "plain" : "synchronized");
        structured::appendMember(record, "readOnly", true);
        structured::appendMember(record, "reason", "Lyrics are preserved without decoding");
        records.push_back(std::move(record));
    }
    structured::Value inspection = structured::Value::object();
    structured::appendMember(inspection, "records", std::move(records));
    structured::appendMember(inspection, "writable", count <= kMaxLyricRecords);
    structured::appendMember(inspection, "limited", count > kMaxLyricRecords);
    structured::appendMember(inspection, "recordCount", count);
    return inspection;
}

Outcome<rich::FrameEditPlan> plan_tag_edits(const lib::ParsedId3Tag& tag, const structured::Value& edits) {
    if (!edits.is_array()) return fail("__lyrics must be an array");
    if (structured::sameValue(validate_records(tag)["records"], edits)) return rich::FrameEditPlan{};
    return fail("Lyric editing is unavailable; original preserved");
}

}  // namespace tagsmith::lyrics
