/*
 * Turns LRC text into a structured result holding cues sorted by time, metadata tags and the time
 * offset. A line is either one or more leading timestamps followed by a text, or a bracketed
 * key:value tag; empty lines are skipped, and any other line fails the whole parse. Cues are first
 * gathered as views, then sorted, checked against the count and text limits, and copied into the
 * result last, so a refused document costs no text copies.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "lrc/lrc.h"
#include "lrc/lrc_rules.h"

namespace tagsmith::lrc {

namespace {

// Cue texts stay views into the document until they passed validation: one
// line may carry 4096 timestamps, and copying its text per cue first would
// cost far more than the document itself.
struct CollectedCue {
    uint32_t time;
    std::string_view text;
};

std::string lineFailure(size_t line, std::string_view what) {
    return "LRC line " + std::to_string(line) + ": " + std::string(what);
}

}  // namespace

Outcome<structured::Value> parse(std::string_view text) {
    if (text.size() > kDocumentLimit || text.find('\0') != std::string_view::npos)
        return fail("LRC exceeds 256 KiB or contains NUL");
    // The loop strips repeated marks too; one left in place would keep the first line from
    // starting with a bracket.
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    while (text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());

    std::vector<CollectedCue> cues;
    structured::Value metadata = structured::Value::array();
    std::vector<uint32_t> times;
    size_t lineNumber = 0;
    // The <= gives the stretch after the last newline a pass of its own. For "[00:01]a\n" of 9
    // bytes the second pass starts at 9, sees an empty line and sets start to 10, which ends the
    // loop.
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;

        times.clear();
        std::string_view rest = line;
        // Peels timestamps off the front: "[00:01][00:02]la" leaves times 1000 and 2000 and the
        // rest "la".
        while (rest.starts_with('[')) {
            const size_t close = rest.find(']', 1);
            if (close == std::string_view::npos) return fail(lineFailure(lineNumber, "missing closing bracket"));
            const auto time = parse_timestamp(rest.substr(1, close - 1));
            // A bracket that is no timestamp stays in rest. After a timestamp it belongs to the
            // cue text, so "[00:01][x]la" has the text "[x]la"; otherwise the line is tried as a
            // tag.
            if (!time) break;
            times.push_back(*time);
            rest.remove_prefix(close + 1);
            if (times.size() > kMaxTimestampsPerLine) return fail("Too many timestamps on one LRC line");
        }
        // Every timestamp of the line gets its own cue, all sharing one view of the text.
        if (!times.empty()) {
            if (auto limits = check_text_limits(rest, kCueTextLimit); !limits) return limits.failure();
            for (uint32_t time : times) {
                cues.push_back({time, rest});
                if (cues.size() > kMaxCues) return fail("At most 4096 LRC timed lines are supported");
            }
            continue;
        }
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const std::string_view inner = line.substr(1, line.size() - 2);
            // The first colon splits, so a value may itself contain colons.
            const size_t colon = inner.find(':');
            if (colon == std::string_view::npos) return fail("Invalid LRC metadata");
            structured::Value entry = structured::Value::object();
            structured::appendMember(entry, "key", std::string(inner.substr(0, colon)));
            structured::appendMember(entry, "value", std::string(inner.substr(colon + 1)));
            if (auto valid = validate_metadata_entry(entry); !valid) return valid.failure();
            metadata.push_back(std::move(entry));
            if (metadata.size() > kMaxMetadataTags) return fail("At most 128 LRC metadata tags are supported");
            continue;
        }
        return fail(lineFailure(lineNumber, "expected a timestamp or metadata tag"));
    }

    // Must be computed before the sort. Equal times do not count as reordered.
    const bool reordered =
        !std::is_sorted(cues.begin(), cues.end(), [](const CollectedCue& a, const CollectedCue& b) { return a.time < b.time; });
    // Stable, so cues with the same time keep their document order.
    std::stable_sort(cues.begin(), cues.end(), [](const CollectedCue& a, const CollectedCue& b) { return a.time < b.time; });

    // Parsed cues are objects of time and text in non-decreasing order, so of
    // validate_cues only the count and the text rules can still fail.
    if (auto count = check_cue_count(cues.size()); !count) return count.failure();
    // Counts a text once per cue, which bounds the copies made below: 20 bytes under 4096
    // timestamps add up to 81920 and are refused.
    size_t total = 0;
    for (const CollectedCue& cue : cues)
        if (auto checked = check_cue_text(cue.text, total); !checked) return checked.failure();
    auto offset = resolve_offset(metadata.get_ref<const structured::Value::array_t&>());
    if (!offset) return offset.failure();

    structured::Value cueList = structured::Value::array();
    cueList.get_ref<structured::Value::array_t&>().reserve(cues.size());
    for (const CollectedCue& cue : cues) {
        structured::Value record = structured::Value::object();
        structured::appendMember(record, "time", static_cast<uint64_t>(cue.time));
        structured::appendMember(record, "text", std::string(cue.text));
        cueList.push_back(std::move(record));
    }
    structured::Value result = structured::Value::object();
    structured::appendMember(result, "ok", true);
    structured::appendMember(result, "cues", std::move(cueList));
    structured::appendMember(result, "metadata", std::move(metadata));
    // The outer value is the outcome, the inner one the optional: without an offset tag the member
    // is null. Cue times are left as written, hence offsetApplied is false.
    structured::appendMember(result, "offsetMs", *offset ? structured::Value(**offset) : structured::Value(nullptr));
    structured::appendMember(result, "offsetApplied", false);
    structured::appendMember(result, "reordered", reordered);
    return result;
}

}  // namespace tagsmith::lrc
