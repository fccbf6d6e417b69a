/*
 * Turns a complete edited chapter list into frames to drop and frames to write. apply_edits checks
 * the list as a whole, matches each edit to an inspected record by sourceIndex, and then drops the
 * inspected records that no edit named. The sourceIndex doubles as the frame position in the plan,
 * so a changed record becomes one drop plus one new frame.
 */
#include "chapters/chapter_edit_plan.h"

#include <unordered_map>
#include <unordered_set>

#include "chapters/chapter_edit_record.h"
#include "chapters/chapter_graph.h"
#include "chapters/chapter_inspection.h"
#include "structured/value_equality.h"
#include "structured/whole_number.h"

namespace tagsmith::chapters {

namespace {

using structured::Value;

bool isProtected(const Value& record) {
    const Value* readOnly = structured::findMember(record, "readOnly");
    return readOnly && readOnly->is_boolean() && readOnly->get<bool>();
}

}  // namespace

Outcome<rich::FrameEditPlan> apply_edits(int version, const Value& inspected, bool writable, const Value& edits) {
    if (!edits.is_array()) return fail("__chapters must be an array");
    // This comes before the writable test, so a protected graph can be handed back unchanged and
    // yields an empty plan.
    if (structured::sameValue(edits, inspected)) return rich::FrameEditPlan{};
    if (!writable || edits.size() > kMaxChapterRecords) return fail("Chapter graph is protected or exceeds 512 records");
    if (auto graph = validate_graph(edits.get_ref<const Value::array_t&>()); !graph) return graph.failure();

    // The map points into inspected, which must stay unchanged during the call.
    std::unordered_map<uint64_t, const Value*> bySource;
    for (const auto& record : inspected) {
        const Value* source = structured::findMember(record, "sourceIndex");
        if (auto index = source ? structured::wholeNonNegative(*source) : std::nullopt) bySource.emplace(*index, &record);
    }
    rich::FrameEditPlan plan;
    std::unordered_set<uint64_t> named;
    for (const auto& edit : edits) {
        const Value* replaced = nullptr;
        std::optional<uint64_t> source;
        if (const Value* sourceIndex = structured::findMember(edit, "sourceIndex")) {
            source = structured::wholeNonNegative(*sourceIndex);
            if (!source) return fail("Invalid chapter source index");
            // The index is noted before the unchanged test below; otherwise the final loop would
            // take a record that was kept as is for a removed one.
            if (!named.insert(*source).second) return fail("Repeated chapter source index");
            auto found = bySource.find(*source);
            if (found == bySource.end()) return fail("Unknown chapter source index");
            replaced = found->second;
            // Equality is tested before protection, so a protected record may be repeated in the
            // list as long as nothing in it differs.
            if (structured::sameValue(edit, *replaced)) continue;
            if (isProtected(*replaced)) return fail("Protected chapter cannot be edited");
        }
        auto frame = parse_edit_records(edit, replaced, version);
        if (!frame) return frame.failure();
        plan.newFrames.push_back(std::move(*frame));
        if (source) plan.dropPositions.insert(static_cast<size_t>(*source));
    }
    // Leaving a record out is how it is removed. With records 3 and 5 inspected and only 3 in the
    // edits, position 5 is dropped.
    for (const auto& record : inspected) {
        const Value* source = structured::findMember(record, "sourceIndex");
        const auto index = source ? structured::wholeNonNegative(*source) : std::nullopt;
        if (!index || named.count(*index)) continue;
        if (isProtected(record)) return fail("Protected chapter cannot be removed");
        plan.dropPositions.insert(static_cast<size_t>(*index));
    }
    return plan;
}

Outcome<rich::FrameEditPlan> plan_tag_edits(const lib::ParsedId3Tag& tag, const Value& edits) {
    Value summary = inspect_tag(tag);
    return apply_edits(tag.version, summary["records"], summary["writable"].get<bool>(), edits);
}

}  // namespace tagsmith::chapters
