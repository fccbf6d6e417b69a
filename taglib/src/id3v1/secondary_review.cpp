/*
 * Works out what the leading tag would hold after its pending edits and lets the tail plan act on
 * that. The edits are applied, offsets relocated and the rewritten tag parsed again; for a sync
 * the seven field lists are drawn from that parse and put into the plan. applyPlan then does the
 * work on the tail, and a failure in an earlier step ends the review before it.
 */
#include "id3v1/secondary_review.h"

#include <string_view>

#include "chapters/offset_relocation.h"
#include "lib/basic_fields_reader.h"
#include "lib/comment_frame.h"
#include "lib/id3_text.h"
#include "rich/edit_application.h"

namespace tagsmith::id3v1 {

namespace {

using structured::Value;

struct FieldSource {
    const char* key;
    std::string_view id;
};

// The year also takes every TYER, so that a tag holding both shows two values.
constexpr FieldSource kSources[] = {{"title", "TIT2"}, {"artist", "TPE1"}, {"album", "TALB"}, {"year", "TDRC"},
                                    {"track", "TRCK"}, {"genre", "TCON"},  {"comment", "COMM"}};

// A COMM frame adds at most one value, and only if its description is empty; the other frames add
// one value for each string in their list.
Status appendValues(const lib::Id3FrameRecord& frame, Value& values) {
    if (frame.id == "COMM") {
        auto comment = lib::parseCommentFrame(frame.body);
        if (!comment) return comment.failure();
        auto description = lib::decodeId3Text(comment->descriptor, comment->encoding, comment->descriptor);
        if (!description) return description.failure();
        // Skipping a described comment is not an error. A tag with only such comments yields an
        // empty list, which a sync writes as a blank comment.
        if (!description->empty()) return Done{};
        auto text = lib::decodeId3Text(comment->text, comment->encoding, comment->descriptor);
        if (!text) return text.failure();
        values.push_back(std::move(*text));
        return Done{};
    }
    // The reader never gives these frames an empty body: it decodes their text.
    auto list = lib::decodeId3TextList(ByteSpan(frame.body).subspan(1), frame.body[0], {});
    if (!list) return list.failure();
    for (auto& value : *list) values.push_back(std::move(value));
    return Done{};
}

// Every key gets an array even when no frame matches, because sync refuses a plan that lacks one
// of the seven. Values keep frame order, so "first" later picks the earliest frame's.
Outcome<Value> draftFields(const lib::ParsedId3Tag& draft) {
    Value fields = Value::object();
    for (const auto& source : kSources) {
        Value values = Value::array();
        for (const auto& frame : draft.frames) {
            if (frame.id != source.id && !(source.id == "TDRC" && frame.id == "TYER")) continue;
            auto appended = appendValues(frame, values);
            if (!appended) return appended.failure();
        }
        fields[source.key] = std::move(values);
    }
    return fields;
}

}  // namespace

Outcome<PlanResult> reviewSecondary(ByteSpan leadingTag, ByteSpan tail, const Value& request) {
    Value edits = request;
    auto planMember = edits.find("__id3v1");
    if (planMember == edits.end()) return fail("Secondary-tag plan required");
    Value plan = std::move(*planMember);
    // The plan is taken out of the copied request first, so that apply_edits receives only edits
    // of the leading tag.
    edits.erase("__id3v1");
    if (edits.contains("__id3")) return fail("Save or clear ID3v2 conversion before secondary-tag review");
    auto tag = lib::readBasicFields(leadingTag);
    if (!tag) return tag.failure();
    auto rewritten = rich::apply_edits(*tag, edits);
    if (!rewritten) return rewritten.failure();
    auto relocated = chapters::relocate_offsets(*tag, *rewritten);
    if (!relocated) return relocated.failure();
    auto draft = lib::readBasicFields(*rewritten);
    if (!draft) return draft.failure();
    if (!plan.is_object()) return fail("Secondary-tag plan must be an object");
    if (plan.contains("fields")) return fail("Draft review obtains fields from the actual leading tag");
    auto action = plan.find("action");
    // Only a sync gets fields: applyPlan refuses a preserve or remove plan that holds anything
    // beside its action.
    if (action != plan.end() && *action == "sync") {
        auto fields = draftFields(*draft);
        if (!fields) return fields.failure();
        plan["fields"] = std::move(*fields);
    }
    return applyPlan(tail, plan);
}

}  // namespace tagsmith::id3v1
