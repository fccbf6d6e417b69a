/*
 * Checks a plan against the current tail and produces a report with the tail to write. applyPlan
 * inspects the old tail and validates the keys and the action, then either copies or drops the
 * tail or has sync build a new one field by field. A malformed plan fails the whole call, whereas
 * a value that does not fit becomes an issue in the report and leaves the result without a tail. A
 * finished sync is read back through readTail, so the reported target comes from the built bytes.
 */
#include "id3v1/tail_plan.h"

#include <algorithm>
#include <string>
#include <vector>

#include "id3v1/genre_names.h"
#include "id3v1/tail_reader.h"
#include "unicode/code_points.h"

namespace tagsmith::id3v1 {

namespace {

using structured::Value;

constexpr size_t kMaxValues = 64;
// Counted in code points, not bytes: 65536 two-byte letters pass although they take 131072 bytes.
constexpr size_t kMaxCharacters = 65536;

bool isFieldKey(const std::string& key) {
    return std::find(std::begin(kFieldKeys), std::end(kFieldKeys), key) != std::end(kFieldKeys);
}

size_t characterCount(const std::string& text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size();) {
        // nextCodePoint moves i forward itself, which is why the loop header has no step.
        unicode::nextCodePoint(text, i);
        ++count;
    }
    return count;
}

// NUL is refused because readField stops at the first zero byte, so anything behind it would be
// lost on reading back.
bool withinReviewBounds(const std::string& text) {
    return text.find('\0') == std::string::npos && characterCount(text) <= kMaxCharacters;
}

// Empty text does not count as digits. "5/" therefore keeps its slash under the "track" choice and
// ends up as an issue.
bool asciiDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Which choices each field allows.
bool choiceApplies(const std::string& choice, const std::string& field) {
    if (choice == "first") return true;
    if (choice == "year") return field == "year";
    if (choice == "track") return field == "track";
    // Any remaining name is taken for "truncate", so unknown choices must be refused before this
    // is called.
    return field == "title" || field == "artist" || field == "album" || field == "comment";  // truncate
}

struct TextLayout {
    size_t offset;
    size_t width;
};

TextLayout textLayout(const std::string& field, bool v11) {
    if (field == "title") return {3, 30};
    if (field == "artist") return {33, 30};
    if (field == "album") return {63, 30};
    return {97, v11 ? size_t{28} : size_t{30}};
}

// Fills bytes only when an existing tail is preserved, and then byte for byte, which keeps even
// the parts the inspection merely warns about. With no tail present both actions give empty bytes
// and 0 removed.
Value preserveOrRemove(const std::string& action, const Value& original, ByteSpan tail, Bytes& bytes) {
    const bool present = tailPresent(tail);
    Value report = Value::object();
    report["ok"] = true;
    report["ready"] = true;
    report["action"] = action;
    report["original"] = original;
    if (action == "preserve") {
        report["target"] = original;
        report["removedBytes"] = 0;
        if (present) bytes.assign(tail.begin(), tail.end());
    } else {
        report["target"] = absentInspection();
        report["removedBytes"] = present ? 128 : 0;
    }
    report["unresolved"] = 0;
    report["changes"] = Value::array();
    return report;
}

// Validates the shape of the whole plan first, then settles the fields one at a time. The buffer
// may be partly filled when issues remain, but it reaches the result only if there are none.
Outcome<PlanResult> sync(ByteSpan tail, const Value& plan, const Value& original) {
    std::string version = "1.1";
    if (plan.contains("version")) {
        if (!plan["version"].is_string()) return fail("Version must be a string");
        version = plan["version"].get<std::string>();
        if (version != "1.0" && version != "1.1") return fail("ID3v1 version must be 1.0 or 1.1");
    }
    const bool v11 = version == "1.1";
    if (!plan.contains("fields")) return fail("Sync requires fields");
    for (const char* key : {"fields", "overrides", "resolutions"}) {
        if (plan.contains(key) && !plan[key].is_object()) return fail(std::string(key) + " must be an object");
    }
    // Outlives the call, so the two references below can bind to it without a copy when the plan
    // has no such member.
    static const Value kEmpty = Value::object();
    const Value& fields = plan["fields"];
    const Value& overrides = plan.contains("overrides") ? plan["overrides"] : kEmpty;
    const Value& resolutions = plan.contains("resolutions") ? plan["resolutions"] : kEmpty;
    // The field loop looks up known keys only, so a misspelt override such as "titel" would go
    // unnoticed without this check.
    for (const Value* group : {&fields, &overrides, &resolutions}) {
        for (const auto& member : group->items()) {
            if (!isFieldKey(member.key())) return fail("Unknown ID3v1 field");
        }
    }
    for (const char* key : kFieldKeys) {
        if (!fields.contains(key)) return fail("Sync requires all seven fields; omitted values must not silently clear trailers");
    }

    // Zero filling supplies the padding of short fields and keeps byte 125 at 0, which a v1.1 tail
    // needs beside a non-zero track.
    Bytes next(kTailSize, 0);
    next[0] = 'T';
    next[1] = 'A';
    next[2] = 'G';
    // 255 is the code for a blank genre, and readTail shows it as an empty text.
    next[127] = 255;
    Value issues = Value::array();
    Value changes = Value::array();
    for (const std::string field : kFieldKeys) {
        std::vector<std::string> values;
        const Value& given = fields[field];
        if (given.is_string()) {
            values.push_back(given.get<std::string>());
        } else if (given.is_array() && given.size() <= kMaxValues) {
            for (const auto& element : given) {
                if (!element.is_string()) return fail("Field lists must contain strings");
                values.push_back(element.get<std::string>());
            }
        } else {
            return fail("Fields must be strings or lists of at most 64 strings");
        }
        // Every value is checked, including those that "first" or an override will leave unused.
        for (const auto& value : values) {
            if (!withinReviewBounds(value)) return fail("ID3v1 source values exceed review bounds or contain NUL");
        }
        std::optional<std::string> override;
        if (overrides.contains(field)) {
            if (!overrides[field].is_string()) return fail("Overrides must be strings");
            override = overrides[field].get<std::string>();
            if (!withinReviewBounds(*override)) return fail("Invalid override value");
        }
        std::vector<std::string> choices;
        if (resolutions.contains(field)) {
            const Value& list = resolutions[field];
            if (!list.is_array()) return fail("Resolution must be an array of choices");
            for (const auto& element : list) {
                if (!element.is_string()) return fail("Resolution choices must be strings");
                std::string choice = element.get<std::string>();
                const bool known = choice == "first" || choice == "year" || choice == "track" || choice == "truncate";
                // This test has to come before choiceApplies, which assumes a known name.
                if (!known || std::find(choices.begin(), choices.end(), choice) != choices.end())
                    return fail("Unknown or duplicate ID3v1 resolution");
                if (!choiceApplies(choice, field)) return fail("Resolution does not apply to this field");
                choices.push_back(std::move(choice));
            }
        }
        auto chosen = [&](const char* choice) { return std::find(choices.begin(), choices.end(), choice) != choices.end(); };

        std::vector<std::string> reasons;
        std::string text;
        // An override wins even when empty, which is how a caller blanks a field, and it also
        // settles the multiple-values question. The choices and fit checks below still apply to
        // its text. With neither an override nor a value the field is written blank.
        if (override) {
            text = *override;
        } else if (!values.empty()) {
            text = values.front();
            if (values.size() >= 2 && !chosen("first")) reasons.push_back("Multiple values require First Value or an explicit replacement");
        }
        // "2004-05-17" becomes "2004", while "20040517" has no dash after the fourth digit, stays
        // whole and is reported below.
        if (chosen("year") && text.size() > 4 && asciiDigits(std::string_view(text).substr(0, 4)) && text[4] == '-')
            text.resize(4);
        if (chosen("track")) {
            // "3/12" becomes "3"; "3/x" is left alone because the part after the slash is not a
            // number.
            size_t slash = text.find('/');
            if (slash != std::string::npos && asciiDigits(std::string_view(text).substr(slash + 1))) text.resize(slash);
        }

        if (field == "year") {
            // Blank is accepted and leaves four zero bytes; "1999" fills bytes 93 to 96.
            if (!text.empty() && !(text.size() == 4 && asciiDigits(text)))
                reasons.push_back("Only a four-digit year fits; choose Year Only or an explicit replacement");
            else if (reasons.empty())
                std::copy(text.begin(), text.end(), next.begin() + 93);
        } else if (field == "track") {
            unsigned number = 0;
            bool valid = text.empty();
            if (!text.empty() && asciiDigits(text)) {
                valid = true;
                // Stopping above 255 keeps a long run of digits from overflowing: number never
                // passes 255*10+9=2559. Leading zeros are harmless, "007" giving 7, but "0" is
                // refused below because 0 in byte 126 means no track.
                for (char c : text) {
                    number = number * 10 + static_cast<unsigned>(c - '0');
                    if (number > 255) {
                        valid = false;
                        break;
                    }
                }
                if (number < 1) valid = false;
            }
            // v1.0 has no track byte, so there even a valid "5" becomes an issue and only blank
            // passes.
            if (!valid || (!v11 && number != 0))
                reasons.push_back("Track must be blank or 1\u2013" "255 in v1.1; choose Number Only or an explicit replacement");
            else if (reasons.empty() && v11)
                next[126] = static_cast<uint8_t>(number);
        } else if (field == "genre") {
            // A blank text yields code 255, so clearing the genre is a recognized result and not
            // an issue.
            auto code = genreCode(text);
            if (!code)
                reasons.push_back("Genre needs one recognized name/code (0\u2013191), or an explicit blank replacement");
            else if (reasons.empty())
                next[127] = *code;
        } else {
            const TextLayout layout = textLayout(field, v11);
            // readField strips trailing spaces, so such a text would come back shorter than it was
            // given.
            if (!text.empty() && text.back() == ' ')
                reasons.push_back("Trailing spaces are ambiguous with padding; supply an explicit replacement without trailing spaces");
            Bytes latin1;
            bool representable = true;
            for (size_t i = 0; i < text.size();) {
                uint32_t cp = unicode::nextCodePoint(text, i);
                // Latin-1 bytes equal the code points up to U+00FF, so U+00E9 becomes the single
                // byte E9. The width is then compared with these bytes, not with the longer UTF-8
                // text.
                if (cp > 0xFF) {
                    representable = false;
                    break;
                }
                latin1.push_back(static_cast<uint8_t>(cp));
            }
            if (!representable) {
                reasons.push_back("Latin-1 cannot represent this text; supply an explicit replacement or blank");
            } else if (latin1.size() > layout.width) {
                if (chosen("truncate")) latin1.resize(layout.width);
                else reasons.push_back("Text exceeds " + std::to_string(layout.width) + " bytes; choose Truncate or an explicit replacement");
            }
            if (reasons.empty()) std::copy(latin1.begin(), latin1.end(), next.begin() + static_cast<std::ptrdiff_t>(layout.offset));
        }

        // Each field lands in exactly one list, issues or changes. An issue gathers all reasons
        // found for its field, so several can be settled in one round.
        if (!reasons.empty()) {
            Value issue = Value::object();
            issue["field"] = field;
            issue["reasons"] = reasons;
            issues.push_back(std::move(issue));
        } else {
            Value change = Value::object();
            change["field"] = field;
            change["source"] = values;
            change["override"] = override ? Value(*override) : Value(nullptr);
            change["choices"] = choices.empty() ? Value::array() : Value(choices);
            changes.push_back(std::move(change));
        }
    }

    const bool ready = issues.empty();
    PlanResult result;
    Value& report = result.report;
    report = Value::object();
    report["ok"] = true;
    report["ready"] = ready;
    report["action"] = "sync";
    // The target may name another version: a 1.1 sync with a blank track leaves byte 126 at 0,
    // which readTail reports as 1.0.
    report["requestedVersion"] = version;
    report["original"] = original;
    if (ready) {
        // The buffer must be read before it is moved into the result.
        auto target = readTail(next);
        if (!target) return target.failure();
        report["target"] = std::move(*target);
        result.tail = std::move(next);
    } else {
        report["target"] = nullptr;
    }
    // Counts the old tail that the new one replaces, and is reported even while the sync is not
    // ready.
    report["removedBytes"] = tailPresent(tail) ? 128 : 0;
    // Taken before the move on the next line, after which the list can no longer be counted.
    const size_t unresolved = issues.size();
    report["issues"] = std::move(issues);
    report["unresolved"] = unresolved;
    report["changes"] = std::move(changes);
    return result;
}

}  // namespace

// The tail is inspected before the plan is looked at, so a buffer over 128 bytes fails whatever
// the action.
Outcome<PlanResult> applyPlan(ByteSpan tail, const Value& plan) {
    auto original = readTail(tail);
    if (!original) return original.failure();
    for (const auto& member : plan.items()) {
        const std::string& key = member.key();
        if (key != "action" && key != "fields" && key != "version" && key != "overrides" && key != "resolutions")
            return fail("Unknown ID3v1 request key: " + key);
    }
    // A plan without an action, such as an empty object, means preserve.
    std::string action = "preserve";
    if (plan.contains("action")) {
        if (!plan["action"].is_string()) return fail("Action must be a string");
        action = plan["action"].get<std::string>();
        if (action != "preserve" && action != "remove" && action != "sync")
            return fail("ID3v1 action must be preserve, sync or remove");
    }
    if (action == "sync") return sync(tail, plan, *original);
    // With an action present, any second key is refused here: {"action":"remove","version":"1.0"}
    // fails.
    if (plan.size() >= 2) return fail("Preserve/remove accepts only its action");
    PlanResult result;
    result.report = preserveOrRemove(action, *original, tail, result.tail);
    return result;
}

}  // namespace tagsmith::id3v1
