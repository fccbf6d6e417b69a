/*
 * Computes a chapter repair from the inspected records and the choices made, then turns an
 * approved one into a frame edit plan. review_repair splits the records into removed and kept,
 * lets rebuildContents replace the tables if asked, and passes the result to validate_graph.
 * parse_repair_plan inspects the tag anew, runs the same review on it and compares source and
 * target with what was approved. New tables carry no sourceIndex, which is how the plan tells them
 * from records already in the tag.
 */
#include "chapters/chapter_repair.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "chapters/chapter_edit_record.h"
#include "chapters/chapter_graph.h"
#include "chapters/chapter_inspection.h"
#include "chapters/chapter_order.h"
#include "chapters/element_id.h"
#include "structured/inspected_sources.h"
#include "structured/whole_number.h"
#include "structured/value_equality.h"

namespace tagsmith::chapters {

namespace {

using structured::Value;

constexpr size_t kMaxRemovals = 512;
constexpr size_t kMaxChildren = 255;
constexpr const char* kContentsPrefix = "soundbench-contents-";

// The type must match too, so the string "true" does not count as the boolean true.
bool memberIs(const Value& record, const char* name, const Value& expected) {
    const Value* member = structured::findMember(record, name);
    return member && member->type() == expected.type() && *member == expected;
}

// Dereferences without a check: the record must have a sourceIndex that is a whole, non-negative
// number.
uint64_t sourceOf(const Value& record) { return *structured::wholeNonNegative(*structured::findMember(record, "sourceIndex")); }

Value removal(const Value& record, const char* cause) {
    Value entry = Value::object();
    structured::appendMember(entry, "sourceIndex", sourceOf(record));
    structured::appendMember(entry, "record", record);
    structured::appendMember(entry, "cause", cause);
    return entry;
}

// An empty array is valid and removes nothing, while null, which the callers pass for a missing
// member, is refused.
Outcome<std::unordered_set<uint64_t>> readRemovals(const Value& removals, const std::vector<Value>& source) {
    if (!removals.is_array() || removals.size() > kMaxRemovals)
        return fail("Repair removals must be an array of at most 512 source ordinals");
    std::unordered_set<uint64_t> known;
    for (const auto& record : source) known.insert(sourceOf(record));
    std::unordered_set<uint64_t> named;
    for (const auto& entry : removals) {
        const auto index = structured::wholeNonNegative(entry);
        if (!index) return fail("Repair removals must be source ordinals");
        if (!known.count(*index) || !named.insert(*index).second) return fail("Unknown or repeated repair removal ordinal");
    }
    return named;
}

// Kept chapters in time order, then the new tables: intermediate ones of
// up to 255 chapters each when there are more than 255, the top-level last.
Outcome<std::vector<Value>> rebuildContents(std::vector<Value> kept) {
    std::unordered_set<std::string> ids;
    for (const auto& record : kept) {
        // The caller has already taken out the tables, so a protected chapter is what typically
        // ends up here.
        if (!memberIs(record, "kind", "chapter") || !memberIs(record, "readOnly", false))
            return fail("Remove or resolve protected chapter records before rebuilding contents");
    }
    for (const auto& record : kept) {
        auto id = require_string(record, "elementId");
        if (!id) return id.failure();
        if (auto checked = check_element_id(*id); !checked) return checked.failure();
        if (!ids.insert(*id).second) return fail("Choose which duplicate chapter ID to retain before rebuilding contents");
        // Both times must pass before the sort below relies on startTime.
        for (const char* time : {"startTime", "endTime"}) {
            if (auto checked = require_u32(record, time); !checked) return checked.failure();
        }
    }
    order_by_start_time(kept);
    // A table needs at least one child, so without chapters none is made and the empty list is
    // returned.
    if (kept.empty()) return kept;
    uint64_t counter = 0;
    auto newId = [&] {
        std::string id;
        // Counts on past IDs in use: if a chapter already has the prefix with 1, the first table
        // gets 2. Inserting the ID also reserves it against the next table.
        do id = kContentsPrefix + std::to_string(++counter);
        while (!ids.insert(id).second);
        return id;
    };
    auto table = [&](bool topLevel, Value children) {
        Value record = Value::object();
        structured::appendMember(record, "kind", "toc");
        structured::appendMember(record, "elementId", newId());
        structured::appendMember(record, "title", "Contents");
        structured::appendMember(record, "titlePresent", true);
        structured::appendMember(record, "extraFrames", "");
        structured::appendMember(record, "topLevel", topLevel);
        structured::appendMember(record, "ordered", true);
        structured::appendMember(record, "children", std::move(children));
        return record;
    };
    // Taken after sorting, so that the tables list chapters in time order, and before kept is
    // moved away.
    const auto chapterIds = collect_element_ids(kept);
    std::vector<Value> target = std::move(kept);
    if (chapterIds.size() <= kMaxChildren) {
        target.push_back(table(true, Value(chapterIds)));
        return target;
    }
    Value groups = Value::array();
    // With 300 chapters, the first table gets 255 and the second 45; the top-level table then
    // lists those two, and the result has 303 records.
    for (size_t first = 0; first < chapterIds.size(); first += kMaxChildren) {
        const size_t last = std::min(chapterIds.size(), first + kMaxChildren);
        target.push_back(table(false, Value(std::vector<Value>(chapterIds.begin() + first, chapterIds.begin() + last))));
        groups.push_back(target.back()["elementId"]);
    }
    target.push_back(table(true, std::move(groups)));
    return target;
}

}  // namespace

Outcome<Value> review_repair(const std::vector<Value>& source, const Value& removals, bool rebuild) {
    if (source.size() > kMaxChapterRecords) return fail("Repair requires all chapter records within the 512-record limit");
    // Must come before readRemovals and the loop below, which call sourceOf on every record.
    if (auto checked = structured::checkInspectedSources(source, "Invalid inspected chapter ordinal",
                                                          "Invalid inspected repair source");
        !checked)
        return checked.failure();
    auto removed = readRemovals(removals, source);
    if (!removed) return removed.failure();
    std::vector<Value> kept;
    Value removedRecords = Value::array();
    for (const auto& record : source) {
        // Tested first, so a table that is both named for removal and due for replacement is
        // listed once, as an explicit removal.
        if (removed->count(sourceOf(record))) removedRecords.push_back(removal(record, "Explicit removal"));
        else if (rebuild && memberIs(record, "kind", "toc"))
            removedRecords.push_back(
                removal(record, "Contents reconstruction replaces the complete old TOC, including its nested metadata"));
        else kept.push_back(record);
    }
    if (rebuild) {
        auto rebuilt = rebuildContents(std::move(kept));
        if (!rebuilt) return rebuilt.failure();
        kept = std::move(*rebuilt);
        // New tables count toward the limit: 509 chapters need two tables and a top-level one, 512
        // in all, while 510 chapters would give 513.
        if (kept.size() > kMaxChapterRecords) return fail("Rebuilt contents would exceed the 512-record limit");
    }
    // Also runs without a rebuild: removing a chapter that a kept table still lists fails here as
    // a missing reference.
    if (auto graph = validate_graph(kept); !graph) return graph.failure();
    Value review = Value::object();
    structured::appendMember(review, "records", Value(std::move(kept)));
    structured::appendMember(review, "removed", std::move(removedRecords));
    structured::appendMember(review, "rebuildContents", rebuild);
    return review;
}

Outcome<rich::FrameEditPlan> parse_repair_plan(const lib::ParsedId3Tag& tag, const Value& approval, const Value& target) {
    if (!approval.is_object()) return fail("Chapter repair must be an object");
    // The three other members are source, remove and rebuildContents. Each is required further
    // down, so a count of four leaves no room for an unknown one.
    if (approval.size() != 4 || !memberIs(approval, "reviewed", true))
        return fail("Chapter repair requires source/remove/rebuildContents and explicit reviewed approval");
    Value inspection = inspect_tag(tag);
    const Value* source = structured::findMember(approval, "source");
    // A limited inspection lacks the frames past the limit, so even a matching source would not
    // describe the whole tag.
    if (inspection["limited"].get<bool>() || !source || !structured::sameValue(*source, inspection["records"]))
        return fail("Chapter repair source is incomplete or changed; review again");
    const Value* rebuild = structured::findMember(approval, "rebuildContents");
    if (!rebuild || !rebuild->is_boolean()) return fail("Rebuild choice must be boolean");
    const Value* removals = structured::findMember(approval, "remove");
    // Works on the records just read from the tag, not on the copy in the approval.
    auto review = review_repair(inspection["records"].get_ref<const Value::array_t&>(), removals ? *removals : Value(),
                               rebuild->get<bool>());
    if (!review) return review.failure();
    if (!structured::sameValue(target, (*review)["records"]))
        return fail("Chapter repair differs from the approved complete target");
    rich::FrameEditPlan plan;
    // Each removal entry repeats the sourceIndex of its record, which is the frame's position in
    // the tag.
    for (const auto& entry : (*review)["removed"]) plan.dropPositions.insert(static_cast<size_t>(sourceOf(entry)));
    for (const auto& record : (*review)["records"]) {
        // A kept record adds nothing to the plan; only the rebuilt tables become new frames.
        if (structured::findMember(record, "sourceIndex")) continue;
        auto frame = parse_edit_records(record, nullptr, tag.version);
        if (!frame) return frame.failure();
        plan.newFrames.push_back(std::move(*frame));
    }
    return plan;
}

}  // namespace tagsmith::chapters
