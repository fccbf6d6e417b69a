/*
 * Turns the result of reviewTag into structured documents for the host. reviewDocument inspects
 * the normalised tag and overrides its write permissions. planNormalization takes the two legacy
 * decisions out of the request, hands the remaining options to planConversion and adds the source
 * details to its report. Converted bytes survive only when both decisions are settled, and the
 * source archive is appended after that, as the last change to the tag.
 */
#include "legacy/normalization_plan.h"

#include <stdexcept>

#include "compat/converted_frame.h"
#include "legacy/legacy_review.h"
#include "lib/basic_fields_reader.h"
#include "lib/id3_header.h"
#include "lib/syncsafe.h"
#include "rich/tag_inspection.h"

namespace tagsmith::legacy {

namespace {

using structured::Value;

constexpr size_t kPage = compat::kReportPageSize;

// Copies one window of the list, cut short at its end: from 4 with count 4 gives items 4 and 5 of
// a six-item list. A start behind the end gives an empty array.
Value stringList(const std::vector<std::string>& list, size_t from, size_t count) {
    Value out = Value::array();
    for (size_t i = from; i < list.size() && i < from + count; ++i) out.push_back(list[i]);
    return out;
}

Value noteLists(const std::vector<std::vector<std::string>>& lists, size_t count) {
    Value out = Value::array();
    for (size_t i = 0; i < lists.size() && i < count; ++i) out.push_back(stringList(lists[i], 0, lists[i].size()));
    return out;
}

// The planner never gives such a plan; one that does is a fault, not bad input.
[[noreturn]] void malformedPlan() { throw std::logic_error("malformed conversion plan"); }

// Each entry's index is a frame's position in the whole tag, not in the report page, and finds
// both its source identifier and its notes. The range check must come before either lookup.
void annotateEntries(Value& entries, const LegacyReview& review) {
    if (!entries.is_array()) malformedPlan();
    for (auto& entry : entries) {
        const Value& index = entry["index"];
        if (!index.is_number_unsigned() || index.get<size_t>() >= review.sourceFrameIds.size()) malformedPlan();
        const size_t i = index.get<size_t>();
        entry["sourceFrame"] = review.sourceFrameIds[i];
        entry["normalization"] = stringList(review.frameNormalization[i], 0, review.frameNormalization[i].size());
        if (entry.contains("action") && entry["action"] == "archive")
            entry["note"] = "Normalized frame archived privately; exact input bytes require the complete source archive";
    }
}

Outcome<Bytes> appendSourceArchive(const Bytes& converted, const LegacyReview& review, int version) {
    Bytes body(kSourceArchivePrefix.begin(), kSourceArchivePrefix.end());
    body.insert(body.end(), review.sourceBytes.begin(), review.sourceBytes.end());
    const Bytes frame = compat::encodeFrame("PRIV", body, 0, version);
    // The header's ten bytes are not part of the size: a converted tag of 1010 bytes and a frame
    // of 500 give 1000 + 500 = 1500.
    const size_t size = converted.size() - 10 + frame.size();
    if (size > lib::kMaxTagBody)
        return fail("Original-tag archive would exceed the 16 MiB target bound; explicitly omit the archive or reduce other output");
    Bytes tag = converted;
    tag.insert(tag.end(), frame.begin(), frame.end());
    Bytes header;
    lib::appendSyncsafe(header, static_cast<uint32_t>(size));
    // Bytes 6 to 9 hold the old size, which would end the tag before the new frame. For 1500 they
    // become 00 00 0B 5C.
    std::copy(header.begin(), header.end(), tag.begin() + 6);
    return tag;
}

// An absent member gives an empty optional, which callers tell apart from an explicit false. A
// member that was read is erased, so planConversion does not see it among its own options.
Outcome<std::optional<bool>> takeBoolean(Value& request, const char* key, const char* error) {
    auto member = request.find(key);
    if (member == request.end()) return std::optional<bool>();
    if (!member->is_boolean()) return fail(error);
    const bool value = member->get<bool>();
    request.erase(key);
    return std::optional<bool>(value);
}

}  // namespace

Outcome<Value> reviewDocument(ByteSpan tag) {
    auto review = reviewTag(tag);
    if (!review) return review.failure();
    Value doc = rich::inspect_tag(review->tag);
    doc["sourceVersion"] = review->sourceVersion;
    doc["sourceFlags"] = review->sourceFlags;
    doc["normalizationNotes"] = stringList(review->normalizationNotes, 0, review->normalizationNotes.size());
    doc["requiresConversion"] = true;
    // A missing or malformed artwork member becomes an empty array, so the document always carries
    // a list.
    Value artwork = doc.contains("artwork") && doc["artwork"].is_array() ? doc["artwork"] : Value::array();
    for (auto& picture : artwork) {
        if (picture.is_object()) picture["readOnly"] = true;
    }
    doc["artwork"] = std::move(artwork);
    doc["writableFields"] = Value::array();
    doc["multiWritableFields"] = Value::array();
    doc["customWritable"] = false;
    doc["artworkWritable"] = false;
    doc["sourceFrameIds"] = stringList(review->sourceFrameIds, 0, kPage);
    doc["frameNormalization"] = noteLists(review->frameNormalization, kPage);
    return doc;
}

Outcome<compat::ConversionPlan> planNormalization(ByteSpan tag, const Value& request) {
    auto review = reviewTag(tag);
    if (!review) return review.failure();
    Value options = request;
    auto normalize = takeBoolean(options, "normalize", "Normalize must be a boolean");
    if (!normalize) return normalize.failure();
    auto archiveSource = takeBoolean(options, "archiveSource", "ArchiveSource must be a boolean");
    if (!archiveSource) return archiveSource.failure();
    auto planned = compat::planConversion(review->tag, options);
    if (!planned) return planned.failure();
    compat::ConversionPlan plan = std::move(*planned);
    Value& doc = plan.report;

    doc["sourceVersion"] = review->sourceVersion;
    doc["sourceFlags"] = review->sourceFlags;
    doc["sourceBytes"] = review->sourceBytes.size();
    doc["normalizationNotes"] = stringList(review->normalizationNotes, 0, review->normalizationNotes.size());
    const Value& page = doc["page"];
    if (!page.is_number_integer() || page.get<int64_t>() < 0) malformedPlan();
    // The page number comes from the conversion report, so the identifiers match its page: page 2
    // starts at frame 2 * kPage.
    doc["sourceFrameIds"] = stringList(review->sourceFrameIds, page.get<size_t>() * kPage, kPage);
    annotateEntries(doc["changes"], *review);
    annotateEntries(doc["issues"], *review);

    const bool acknowledged = normalize->value_or(false);
    // Counts open decisions. Normalising must be accepted with true, while the archive needs just
    // an answer, so false settles it: normalize true without archiveSource gives 0 + 1 = 1.
    const int open = (acknowledged ? 0 : 1) + (archiveSource->has_value() ? 0 : 1);
    doc["normalizeAcknowledged"] = acknowledged;
    doc["sourceArchiveDecision"] = archiveSource->has_value() ? Value(**archiveSource) : Value();
    doc["sourceArchiveScope"] =
            "Complete original leading tag bytes only; audio/trailers are not included. Private archive is not player-readable.";
    doc["structuralUnresolved"] = open;
    // An open decision overrules a conversion that is otherwise ready, and the tag is cleared so
    // that no bytes go out with an unready report.
    if (open > 0) {
        doc["ready"] = false;
        doc["target"] = nullptr;
        plan.tag.clear();
    }
    bool archived = false;
    if (doc["ready"] == true && archiveSource->value_or(false)) {
        auto withArchive = appendSourceArchive(plan.tag, *review, doc["targetVersion"].get<int>());
        if (!withArchive) return withArchive.failure();
        // Reading the enlarged tag back makes the target describe the bytes that are returned, and
        // a tag the reader refuses ends the plan.
        auto readBack = lib::readBasicFields(*withArchive);
        if (!readBack) return readBack.failure();
        doc["target"] = rich::inspect_tag(*readBack);
        plan.tag = std::move(*withArchive);
        archived = true;
    }
    doc["sourceArchived"] = archived;
    return plan;
}

}  // namespace tagsmith::legacy
