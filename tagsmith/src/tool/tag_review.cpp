/*
 * Turns a command word, an MP3 path and an optional plan path into a report and a ready flag. The
 * command decides which end of the file is read and with which header rule; the bytes then go to
 * the tag library, with the decoded plan if there is one. The MP3 side is read before the plan, so
 * an unreadable song is reported ahead of a bad plan. The first step that fails ends the review,
 * and its failure is what the caller gets.
 */
#include "tag_review.h"

#include "compat/conversion_plan.h"
#include "id3v1/tail_plan.h"
#include "id3v1/tail_reader.h"
#include "legacy/legacy_header.h"
#include "legacy/normalization_plan.h"
#include "lib/basic_fields_reader.h"
#include "lib/id3_header.h"
#include "mp3_file.h"
#include "request/structured_input.h"
#include "zarn/automation/bounded_input.h"

namespace zarn::tagsmith_tool {

namespace {

using tagsmith::Outcome;
using tagsmith::fail;
using tagsmith::structured::Value;

// What differs between the plans when they are read: the size limit in bytes and the wording of
// two failures.
struct PlanRule {
    size_t limit;
    const char* overLimitMessage;
    const char* notObjectMessage;
};

constexpr PlanRule kCompatibilityPlan{tagsmith::request::kTagRequestLimit, "Compatibility plan exceeds 32 MiB",
                                      "Plan must be a JSON object"};
constexpr PlanRule kLegacyPlan{tagsmith::request::kTagRequestLimit, "Legacy plan exceeds 32 MiB",
                               "Plan must be an object"};
constexpr PlanRule kId3v1Plan{tagsmith::request::kId3v1PlanLimit, "ID3v1 plan exceeds 512 KiB",
                              "Plan must be an object"};

Outcome<Value> readPlan(const std::string& path, const PlanRule& rule) {
    // The file's size is bounded before decoding starts; the decoder then gets a limit of its own.
    auto bytes = automation::readBoundedFile(path, rule.limit, rule.overLimitMessage);
    if (!bytes) return bytes.failure();
    auto plan = tagsmith::request::decodeStructuredInput(*bytes, tagsmith::request::kStructuredLimit);
    if (!plan) return plan.failure();
    // An array or a bare number can be well-formed input and still be no plan, so the kind is
    // checked after decoding.
    if (!plan->is_object()) return fail(rule.notObjectMessage);
    return std::move(*plan);
}

// A report that carries no "ready" member has nothing to decide.
Outcome<TagReview> readyUnlessSaidOtherwise(Outcome<Value> report) {
    if (!report) return report.failure();
    const Value* ready = tagsmith::structured::findMember(*report, "ready");
    // The flag is worked out before the report is moved from, because the pointer leads into that
    // report. A member with a value other than true counts as not ready.
    const bool isReady = ready == nullptr || *ready == true;
    return TagReview{std::move(*report), isReady};
}

// Keeps just the report of whatever plan type the library returns, so the callers can treat the
// plan types alike.
template <class Plan>
Outcome<Value> planReport(Outcome<Plan> plan) {
    if (!plan) return plan.failure();
    return std::move(plan->report);
}

// Serves both inspect and compatibility, which need the same basic fields; they part once the tag
// has been read.
Outcome<TagReview> inspectOrPlanConversion(Mp3File& file, const std::vector<std::string>& arguments) {
    auto bytes = file.leadingTag(tagsmith::lib::parseId3Header);
    if (!bytes) return bytes.failure();
    auto tag = tagsmith::lib::readBasicFields(*bytes);
    if (!tag) return tag.failure();
    if (arguments.front() == "inspect") {
        // The basic fields in their fixed order (the seven keys of an ID3v1 document), not the map's.
        Value fields = Value::object();
        // A field the tag lacks is left out, not set to null, so a song without tags gives an
        // empty object.
        for (const char* key : tagsmith::id3v1::kFieldKeys) {
            auto found = tag->fields.find(key);
            if (found != tag->fields.end()) fields[key] = found->second;
        }
        return TagReview{std::move(fields), true};
    }
    // Index 2 is there because the compatibility command is let through with exactly three
    // arguments.
    auto plan = readPlan(arguments[2], kCompatibilityPlan);
    if (!plan) return plan.failure();
    auto report = planReport(tagsmith::compat::planConversion(*tag, *plan));
    if (!report) return report.failure();
    // Here a missing "ready" is no promise that nothing is left to decide.
    const Value* ready = tagsmith::structured::findMember(*report, "ready");
    const bool isReady = ready != nullptr && *ready == true;
    return TagReview{std::move(*report), isReady};
}

Outcome<TagReview> reviewLegacy(Mp3File& file, const std::vector<std::string>& arguments) {
    auto bytes = file.leadingTag(tagsmith::legacy::parseLegacyHeader);
    if (!bytes) return bytes.failure();
    // Two arguments mean no plan was given, and the report describes the tag as it stands.
    if (arguments.size() == 2) return readyUnlessSaidOtherwise(tagsmith::legacy::reviewDocument(*bytes));
    auto plan = readPlan(arguments[2], kLegacyPlan);
    if (!plan) return plan.failure();
    return readyUnlessSaidOtherwise(planReport(tagsmith::legacy::planNormalization(*bytes, *plan)));
}

Outcome<TagReview> reviewId3v1(Mp3File& file, const std::vector<std::string>& arguments) {
    auto tail = file.tail();
    if (!tail) return tail.failure();
    if (arguments.size() == 2) return readyUnlessSaidOtherwise(tagsmith::id3v1::readTail(*tail));
    auto plan = readPlan(arguments[2], kId3v1Plan);
    if (!plan) return plan.failure();
    return readyUnlessSaidOtherwise(planReport(tagsmith::id3v1::applyPlan(*tail, *plan)));
}

}  // namespace

// Relies on the caller's count check, since the arguments are indexed here without a test. The
// file is opened before the command word is looked at, and any word other than legacy or id3v1
// ends up in the shared inspect and compatibility path.
Outcome<TagReview> runTagReview(const std::vector<std::string>& arguments) {
    auto file = Mp3File::open(arguments[1]);
    if (!file) return file.failure();
    const std::string& command = arguments.front();
    if (command == "legacy") return reviewLegacy(*file, arguments);
    if (command == "id3v1") return reviewId3v1(*file, arguments);
    return inspectOrPlanConversion(*file, arguments);
}

}  // namespace zarn::tagsmith_tool
