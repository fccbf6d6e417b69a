/*
 * Compares an edited list of lyric records with the current one and produces a plan of frame
 * positions to drop and newly encoded frames to add. LyricPlanner indexes the current records by
 * source index, handles the edits in order, looks for duplicates the running check let through,
 * and finally drops current records that no edit named. An unchanged record causes neither a drop
 * nor a new frame. Any failure returns an error in place of the plan.
 */
#include "lyrics/lyric_edit_plan.h"

#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lib/big_endian.h"
#include "lib/id3_text.h"
#include "lyrics/lyric_records.h"
#include "lyrics/text_limit.h"
#include "structured/value_equality.h"
#include "structured/whole_number.h"

namespace tagsmith::lyrics {

namespace {

using structured::Value;

constexpr const char* kOpaqueIdentities =
    "Opaque lyric records prevent adding or renaming records; their identities cannot be verified";
constexpr const char* kDuplicateIdentity = "Duplicate lyric language/description";

const std::set<std::string, std::less<>> kPlainKeys = {"kind", "language", "description", "sourceIndex", "readOnly", "text"};
const std::set<std::string, std::less<>> kSynchronizedKeys = {"kind",        "language", "description",     "sourceIndex",
                                                              "readOnly",    "cues",     "timestampFormat", "contentType"};

// A record counts as protected only when readOnly is the boolean true; a missing member or another
// type does not protect it.
bool isProtected(const Value& record) {
    const Value* readOnly = structured::findMember(record, "readOnly");
    return readOnly && readOnly->is_boolean() && readOnly->get<bool>();
}

// The text of a member, or the type message naming it.
Outcome<std::string> textMember(const Value& record, const char* name) {
    const Value* member = structured::findMember(record, name);
    if (!member || !member->is_string()) return fail(std::string("Lyrics ") + name + " must be a string");
    return member->get<std::string>();
}

// Text as the frame writes it: UTF-8 under ID3v2.4, FF FE and UTF-16LE under ID3v2.3.
void appendText(Bytes& body, std::string_view text, int version, bool terminated) {
    // The first encoded byte is skipped because a lyric frame has one encoding byte for all its
    // texts, which the encode functions write at the start of the body.
    const Bytes encoded = lib::encodeTextFrame(text, version);
    body.insert(body.end(), encoded.begin() + 1, encoded.end());
    // The terminator is one zero byte in UTF-8 and two in UTF-16.
    if (terminated) body.insert(body.end(), version == 4 ? 1 : 2, 0);
}

// Good for a single plan call: its sets fill up as edits are handled, and plan_ is moved out at
// the end.
class LyricPlanner {
public:
    LyricPlanner(int version, const Value& current, bool writable) : version_(version), current_(current), writable_(writable) {}

    Outcome<rich::FrameEditPlan> plan(const Value& edits);

private:
    Status planEdit(const Value& edit, size_t index);
    // Checks a new or changed record and encodes its frame.
    Outcome<compat::FrameDraft> encodeRecord(const Value& edit, const Value* replaced);
    Outcome<compat::FrameDraft> encodePlain(const Value& edit, const std::string& language, const std::string& description);
    Outcome<compat::FrameDraft> encodeSynchronized(const Value& edit, const std::string& language,
                                                   const std::string& description);
    Status registerIdentity(const Value& record, bool mayRepeat);

    int version_;
    // Held by reference, and bySource_ points into it, so the current records must outlive the
    // planner and stay unmodified.
    const Value& current_;
    bool writable_;
    // Set when some current record has no identity that could be compared.
    bool anyOpaque_ = false;
    std::unordered_map<uint64_t, const Value*> bySource_;
    // Source indexes the edits have referred to; current records missing from it are removals.
    std::unordered_set<uint64_t> named_;
    // Identities met so far, from kept and encoded records alike.
    std::set<RecordIdentity> identities_;
    // Parallel to the edits; true where a record was encoded anew.
    std::vector<bool> changed_;
    rich::FrameEditPlan plan_;
};

Outcome<rich::FrameEditPlan> LyricPlanner::plan(const Value& edits) {
    if (!edits.is_array()) return fail("__lyrics must be an array");
    // Comes before the writable test so that an untouched list succeeds with an empty plan even
    // when the tag cannot be written.
    if (structured::sameValue(edits, current_)) return rich::FrameEditPlan{};
    if (!writable_ || edits.size() > kMaxLyricRecords)
        return fail("At most 64 lyrics records may be edited; original preserved");
    // Has to finish before the first planEdit: encodeRecord depends on anyOpaque_, and source
    // indexes are looked up in bySource_.
    for (const auto& record : current_) {
        anyOpaque_ = anyOpaque_ || !record_identity(record);
        const Value* sourceIndex = structured::findMember(record, "sourceIndex");
        if (auto source = sourceIndex ? structured::wholeNonNegative(*sourceIndex) : std::nullopt)
            bySource_.emplace(*source, &record);
    }
    changed_.assign(edits.size(), false);
    for (size_t index = 0; index < edits.size(); ++index) {
        if (auto status = planEdit(edits[index], index); !status) return status.failure();
    }
    // A new record placed before protected duplicates of its identity passed the running check.
    for (size_t i = 0; i < edits.size(); ++i) {
        // For example, a new record at 0 registers its identity, and a protected one with the same
        // identity at 1 may repeat it. Only this second pass sees the clash.
        if (!changed_[i]) continue;
        const auto identity = record_identity(edits[i]);
        for (size_t j = 0; j < edits.size(); ++j) {
            if (j == i || structured::sameValue(edits[i], edits[j])) continue;
            if (record_identity(edits[j]) == identity) return fail(kDuplicateIdentity);
        }
    }
    // A current record that no edit named counts as deleted, which protected records forbid. Its
    // source index serves as the frame position to drop.
    for (const auto& [source, record] : bySource_) {
        if (named_.count(source)) continue;
        if (isProtected(*record)) return fail("Protected lyric record cannot be removed");
        plan_.dropPositions.insert(static_cast<size_t>(source));
    }
    return std::move(plan_);
}

// Without a source index the edit is a new record. With one, it either equals its current record
// and is kept, or replaces it through one drop and one new frame.
Status LyricPlanner::planEdit(const Value& edit, size_t index) {
    const Value* replaced = nullptr;
    std::optional<uint64_t> source;
    if (const Value* sourceIndex = structured::findMember(edit, "sourceIndex")) {
        source = structured::wholeNonNegative(*sourceIndex);
        if (!source) return fail("Invalid lyric source index");
        // An index may be claimed once; otherwise two edits could both replace the same frame.
        if (!named_.insert(*source).second) return fail("Repeated lyric source index");
        auto found = bySource_.find(*source);
        if (found == bySource_.end()) return fail("Unknown lyric source index");
        replaced = found->second;
        // A kept record is not encoded again, so the format rules for new records do not apply to
        // it. Protected ones may share an identity.
        if (structured::sameValue(edit, *replaced)) return registerIdentity(*replaced, isProtected(*replaced));
        if (isProtected(*replaced)) return fail("Protected lyric record cannot be edited");
    }
    auto frame = encodeRecord(edit, replaced);
    if (!frame) return frame.failure();
    changed_[index] = true;
    // Reached only after encoding succeeded, so an old frame is not marked for dropping without
    // its replacement.
    if (source) plan_.dropPositions.insert(static_cast<size_t>(*source));
    plan_.newFrames.push_back(std::move(*frame));
    return Done{};
}

// A record without an identity is accepted as it is, since there is nothing to compare.
Status LyricPlanner::registerIdentity(const Value& record, bool mayRepeat) {
    auto identity = record_identity(record);
    if (!identity) return Done{};
    if (!identities_.insert(*identity).second && !mayRepeat) return fail(kDuplicateIdentity);
    return Done{};
}

Outcome<compat::FrameDraft> LyricPlanner::encodeRecord(const Value& edit, const Value* replaced) {
    // A new or renamed record could clash with the opaque one unnoticed. Changing other members
    // under the same identity stays possible.
    if (anyOpaque_ && (!replaced || record_identity(edit) != record_identity(*replaced))) return fail(kOpaqueIdentities);
    if (!edit.is_object()) return fail("Lyrics records must be objects");
    auto kind = textMember(edit, "kind");
    if (!kind) return kind.failure();
    if (*kind != "plain" && *kind != "synchronized") return fail("Unknown lyrics kind");
    // The allowed names depend on the kind, so "cues" in a plain record is refused. The readOnly
    // member may be present, but just as false.
    const auto& allowed = *kind == "plain" ? kPlainKeys : kSynchronizedKeys;
    for (const auto& [name, value] : edit.items()) {
        if (!allowed.count(name) || (name == "readOnly" && value != false))
            return fail("Unknown or protected lyrics record properties");
    }
    auto language = textMember(edit, "language");
    if (!language) return language.failure();
    if (!isLanguageCode(*language)) return fail("Use a three-letter language code, or XXX for unknown");
    auto description = textMember(edit, "description");
    if (!description) return description.failure();
    if (auto checked = checkTextLimit(*description, kDescriptionLimit); !checked) return checked.failure();
    auto frame = *kind == "plain" ? encodePlain(edit, *language, *description)
                                  : encodeSynchronized(edit, *language, *description);
    if (!frame) return frame;
    // Registers the identity once the frame is encoded; a second record with the same kind,
    // language and description fails here.
    if (!identities_.insert({*kind, *language, *description}).second) return fail(kDuplicateIdentity);
    return frame;
}

// Body order: encoding byte, language, terminated description, text. The text has no terminator
// because it runs to the end of the frame.
Outcome<compat::FrameDraft> LyricPlanner::encodePlain(const Value& edit, const std::string& language,
                                                      const std::string& description) {
    auto text = textMember(edit, "text");
    if (!text) return text.failure();
    if (auto checked = checkTextLimit(*text, kTextLimit); !checked) return checked.failure();
    Bytes body{static_cast<uint8_t>(version_ == 4 ? 3 : 1)};
    body.insert(body.end(), language.begin(), language.end());
    appendText(body, description, version_, true);
    appendText(body, *text, version_, false);
    return compat::FrameDraft{"USLT", std::move(body)};
}

// Body order: encoding byte, language, timestamp format, content type, terminated description,
// then the text and time of each cue.
Outcome<compat::FrameDraft> LyricPlanner::encodeSynchronized(const Value& edit, const std::string& language,
                                                             const std::string& description) {
    const Value* format = structured::findMember(edit, "timestampFormat");
    // An absent or non-integer format is refused as well, because an empty optional does not equal
    // the constant.
    if (!format || structured::wholeNonNegative(*format) != kMillisecondTimestamps)
        return fail("New or edited lyrics require millisecond timestamps");
    const Value* contentTypeValue = structured::findMember(edit, "contentType");
    const auto contentType = contentTypeValue ? structured::wholeNonNegative(*contentTypeValue) : std::nullopt;
    if (!contentType || *contentType > maxContentType(version_)) return fail("Invalid lyrics content type");
    const Value* cues = structured::findMember(edit, "cues");
    if (!cues || !cues->is_array()) return fail("Lyrics cues must be an array");
    // There is no lower bound: an empty cue list gives a frame that ends after the description.
    if (cues->size() > kMaxCues) return fail("At most 4096 lyrics cues are supported");
    Bytes body{static_cast<uint8_t>(version_ == 4 ? 3 : 1)};
    body.insert(body.end(), language.begin(), language.end());
    body.push_back(kMillisecondTimestamps);
    body.push_back(static_cast<uint8_t>(*contentType));
    appendText(body, description, version_, true);
    uint64_t previous = 0;
    size_t total = 0;
    for (const auto& cue : *cues) {
        if (!cue.is_object() || cue.size() != 2 || !cue.contains("time") || !cue.contains("text"))
            return fail("Each cue requires only time and text");
        const auto time = structured::wholeNonNegative(*structured::findMember(cue, "time"));
        if (!time || *time > 0xFFFFFFFFu) return fail("Lyrics time must be a 32-bit unsigned integer");
        // Cues may share a time; only going back fails.
        if (*time < previous) return fail("Lyrics cues must be chronological");
        previous = *time;
        auto text = textMember(cue, "text");
        if (!text) return text.failure();
        if (auto checked = checkTextLimit(*text, kTextLimit); !checked) return checked.failure();
        // Counts the bytes of the given strings, without terminators, times or the growth in
        // UTF-16.
        total += text->size();
        if (total > kTextLimit) return fail("Lyrics exceed 65536 text bytes");
        // The terminator marks where the text stops and the four time bytes begin. Under version
        // 4, "la" at 1500 becomes 6C 61 00 00 00 05 DC.
        appendText(body, *text, version_, true);
        lib::appendBigEndian32(body, static_cast<uint32_t>(*time));
    }
    return compat::FrameDraft{"SYLT", std::move(body)};
}

}  // namespace

Outcome<rich::FrameEditPlan> apply_edits(int version, const Value& current, bool writable, const Value& edits) {
    return LyricPlanner(version, current, writable).plan(edits);
}

// Takes the current records from the tag itself, so edits are compared with what it holds. The
// inspection value stays alive through the call, as the planner keeps references into it.
Outcome<rich::FrameEditPlan> plan_tag_edits(const lib::ParsedId3Tag& tag, const Value& edits) {
    Value inspection = validate_records(tag);
    return apply_edits(tag.version, inspection["records"], inspection["writable"].get<bool>(), edits);
}

}  // namespace tagsmith::lyrics
