/*
 * Decides each frame of a read tag in tag order and builds the report and, when nothing is left
 * open, the converted tag. Each frame ends either as a change, whose output is appended to the
 * shared body, or as an issue, which adds nothing to it. The keys of accepted text frames are
 * carried from frame to frame, so the order of frames decides which of two duplicates is kept.
 * Counters run over all frames while report entries are built only for the requested page. With no
 * issues left, the body is wrapped into a tag and read back before it is handed out.
 */
#include "compat/conversion_plan.h"

#include <unordered_set>
#include <vector>

#include "compat/conversion_options.h"
#include "compat/converted_frame.h"
#include "compat/frame_archive.h"
#include "compat/frame_conversion.h"
#include "compat/frame_preview.h"
#include "compat/recording_time.h"
#include "compat/text_encoding.h"
#include "lib/basic_fields_reader.h"
#include "lib/id3_header.h"
#include "lib/id3_text.h"
#include "rich/tag_inspection.h"

namespace tagsmith::compat {

namespace {

using structured::Value;

// The empty result covers "auto", so a plain conversion is reported without a note.
std::string_view resolutionNote(std::string_view word) {
    if (word == "first") return "Only the first value is retained; later values are discarded";
    if (word == "split") return "Every legacy slash is interpreted as a value separator";
    if (word == "literal") return "Legacy separators/references retained as literal text";
    if (word == "reduce") return "Only the first timestamp is retained at the target version's supported precision";
    if (word == "archive") return "Original bytes retained privately; other players cannot use this archived field";
    if (word == "drop") return "Explicitly discarded";
    return "";
}

// Which words an issue may offer, before their trial conversion.
bool passesPreTest(std::string_view word, std::string_view id, int s, int t) {
    const bool upgrade = s == 3 && t == 4;
    const bool credit = id == "TCOM" || id == "TEXT" || id == "TOLY" || id == "TOPE" || id == "TPE1";
    if (word == "first") return !id.empty() && id[0] == 'T';
    if (word == "literal") return upgrade && (credit || id == "TCON");
    if (word == "split") return upgrade && credit;
    // Only "reduce" of the trial words gets this far. It concerns full timestamps, which version 3
    // cannot hold in one frame.
    return t == 3 && (id == "TDRC" || id == "TDOR");  // reduce
}

using KeySet = std::unordered_set<std::string>;

// The keys need not match the frames one to one, since frames that are not text contribute none.
struct Output {
    std::vector<ConvertedFrame> frames;
    std::vector<std::string> keys;
};

// Frames are encoded before their keys are taken because textFrameKey reads a TXXX description out
// of the stored bytes. The flags are written as 0; convertFrame refuses flagged frames beforehand.
Output encodeOutput(std::vector<FrameDraft>&& drafts, int version) {
    Output out;
    for (auto& draft : drafts) {
        ConvertedFrame frame{draft.id, encodeFrame(draft.id, draft.body, 0, version)};
        if (auto key = textFrameKey(frame.id, frame.stored)) out.keys.push_back(std::move(*key));
        out.frames.push_back(std::move(frame));
    }
    return out;
}

// Compares the output with frames accepted earlier in the tag. The caller adds the new keys only
// after this test, otherwise each text frame would collide with itself.
bool collides(const Output& out, const KeySet& accepted) {
    for (const auto& key : out.keys) {
        if (accepted.count(key)) return true;
    }
    return false;
}

Value idList(const std::vector<ConvertedFrame>& frames) {
    Value ids = Value::array();
    for (const auto& frame : frames) ids.push_back(frame.id);
    return ids;
}

// Page 0 covers ordinals 0 to 511 and page 1 covers 512 to 1023. Issues and changes are numbered
// separately, so one page can show up to 512 of each.
bool inWindow(size_t ordinal, int64_t page) {
    const auto first = static_cast<size_t>(page) * kReportPageSize;
    return ordinal >= first && ordinal < first + kReportPageSize;
}

}  // namespace

std::optional<std::string> textFrameKey(std::string_view id, ByteSpan stored) {
    if (id == "TXXX") {
        // A stored frame has a 10-byte header and then the encoding byte, so 11 bytes are the
        // least that can hold a description area.
        if (stored.size() < 11) return std::nullopt;
        const uint8_t e = stored[10];
        ByteSpan area = stored.subspan(11);
        auto parts = lib::splitAtTerminator(area, e);
        if (!parts) return std::nullopt;
        // The key uses decoded text, so a description kept in its original encoding by a restored
        // frame can still match one that was re-encoded. The whole area serves as context for the
        // byte order.
        auto description = lib::decodeId3Text(parts->text, e, area);
        if (!description) return std::nullopt;
        return "TXXX:" + *description;
    }
    if ((!id.empty() && id[0] == 'T') || id == "IPLS") return std::string(id);
    return std::nullopt;
}

Outcome<ConversionPlan> planConversion(const lib::ParsedId3Tag& tag, const structured::Value& optionValue) {
    const auto& frames = tag.frames;
    auto parsed = parseConversionOptions(optionValue, frames.size());
    if (!parsed) return parsed.failure();
    const ConversionOptions& options = *parsed;
    const int s = tag.version, t = options.version;
    const uint8_t e = options.encodingByte;

    std::optional<DateMerge> merge;
    // Only the step from version 3 to 4 joins separate year, date and time frames into a single
    // timestamp.
    if (s == 3 && t == 4) merge = decideDateMerge(frames, options.resolutionObject);

    size_t unresolved = 0, limited = 0, archives = 0, discarded = 0, restored = 0, changeCount = 0;
    Value issues = Value::array(), changes = Value::array();
    KeySet accepted;
    accepted.reserve(frames.size());
    Bytes body;
    body.reserve(tag.tagSize);

    for (size_t i = 0; i < frames.size(); ++i) {
        const auto& frame = frames[i];
        const std::string_view word = options.resolution(i);
        // A preview has fewer characters than the body has bytes, so only a long body can be cut;
        // other previews are read only for the entries the page shows.
        std::optional<FramePreview> preview;
        // The preview is made at most once per frame and kept for later use. The entry code moves
        // its text out, which works because a frame produces only one entry, either issue or
        // change.
        auto shown = [&]() -> FramePreview& {
            if (!preview) preview = previewFrame(frame);
            return *preview;
        };
        // The cheap size test comes first so that short bodies are not previewed here. Counting
        // happens before the outcome is known, so frames that end as issues count too.
        if (frame.body.size() > kPreviewCharacters && shown().limited && word != "drop" && word != "archive") ++limited;

        // The date and time frames write nothing themselves; their content goes out with the year
        // frame below. They still count as changes, also when they are outside the page.
        if (merge && (i == merge->dateIndex || (merge->timeIndex && i == *merge->timeIndex))) {
            if (inWindow(changeCount, options.page)) {
                Value entry = Value::object();
                entry["index"] = i;
                entry["frame"] = frame.id;
                entry["action"] = "merge";
                entry["note"] = "Date/time combined into TDRC; content retained";
                changes.push_back(std::move(entry));
            }
            ++changeCount;
            continue;
        }

        std::string note(resolutionNote(word));
        std::optional<std::string> refusal;
        Output out;
        const ConversionContext context{s, t, e, word};
        if (word == "archive") {
            // An archive adds no key, so it cannot collide with a text frame. That is why
            // archiving is offered for every issue.
            out.frames.push_back(archiveFrame(frame, s, t));
            ++archives;
        } else if (word == "drop") {
            // The output stays empty, and the frame is then reported as a change with an empty
            // output list.
            ++discarded;
        } else {
            std::optional<lib::Id3FrameRecord> archived;
            // A PRIV frame that is not a matching archive yields nothing here and goes on to
            // convertFrame, which copies it unchanged.
            if (frame.id == "PRIV") archived = restoreArchivedFrame(frame, t);
            if (archived) {
                if (archived->id == "CHAP" || archived->id == "CTOC") {
                    // Restoring would bring back old offsets, and the relocation of chapter
                    // offsets has already run on the edited tag before this plan.
                    refusal = "Chapter archive restoration requires explicit timing, offset and TOC review";
                } else {
                    out.frames.push_back(ConvertedFrame{archived->id, std::move(archived->raw)});
                    if (auto key = textFrameKey(out.frames.back().id, out.frames.back().stored)) out.keys.push_back(*key);
                    note = "Original frame restored from private archive; original encoding retained";
                    ++restored;
                }
            } else if (merge && i == merge->yearIndex) {
                // The year frame carries the merged timestamp, so the single TDRC appears at the
                // place of the year frame in the output.
                auto tdrc = encodeTextBody(e, merge->timestamp);
                if (tdrc) out = encodeOutput(tdrcFrameList(std::move(*tdrc)), t);
                else refusal = tdrc.error();
            } else {
                auto converted = convertFrame(frame, context);
                if (converted) out = encodeOutput(std::move(*converted), t);
                else refusal = converted.error();
            }
            // The earlier frame keeps the key. With two TIT2 frames the first is accepted and the
            // second becomes an issue, until the caller archives or drops one of them.
            if (!refusal && collides(out, accepted)) refusal = "Conversion would produce a duplicate text frame";
        }

        if (refusal) {
            if (inWindow(unresolved, options.page)) {
                Value choices = Value::array({"archive", "drop"});
                // Archive and drop are offered without a trial. The other words are really
                // converted and kept only if they give at least one frame and no duplicate, so a
                // listed choice would settle the issue as the accepted frames stand now.
                for (std::string_view trial : {"first", "literal", "split", "reduce"}) {
                    if (!passesPreTest(trial, frame.id, s, t)) continue;
                    auto converted = convertFrame(frame, ConversionContext{s, t, e, trial});
                    if (!converted || converted->empty()) continue;
                    if (!collides(encodeOutput(std::move(*converted), t), accepted)) choices.push_back(trial);
                }
                Value entry = Value::object();
                entry["index"] = i;
                entry["frame"] = frame.id;
                entry["reason"] = *refusal;
                entry["choices"] = std::move(choices);
                entry["selected"] = word;
                FramePreview& text = shown();
                entry["text"] = std::move(text.text);
                entry["reviewLimited"] = text.limited;
                entry["bytes"] = frame.body.size();
                issues.push_back(std::move(entry));
            }
            ++unresolved;
            // The refused frame leaves neither bytes nor keys behind, so a later frame with the
            // same key can still be accepted.
            continue;
        }

        for (auto& key : out.keys) accepted.insert(std::move(key));
        for (const auto& converted : out.frames) body.insert(body.end(), converted.stored.begin(), converted.stored.end());
        // Tested after each frame, so an oversized result stops the plan early, even while other
        // frames are unresolved.
        if (body.size() > lib::kMaxTagBody)
            return fail("Converted ID3 tag exceeds 16 MiB; choose a smaller representation or review individual archives");
        if (inWindow(changeCount, options.page)) {
            Value entry = Value::object();
            entry["index"] = i;
            entry["frame"] = frame.id;
            entry["output"] = idList(out.frames);
            entry["action"] = word;
            entry["note"] = std::move(note);
            FramePreview& text = shown();
            entry["text"] = std::move(text.text);
            entry["reviewLimited"] = text.limited;
            entry["bytes"] = frame.body.size();
            changes.push_back(std::move(entry));
        }
        ++changeCount;
    }

    ConversionPlan plan;
    Value target;  // null unless ready
    // With any issue open the body lacks frames, so no tag is built and target stays null.
    if (unresolved == 0) {
        auto built = buildTag(t, body);
        if (!built) return built.failure();
        // The finished bytes go through the ordinary reader. The target description comes from
        // that reading, so it shows what the tag really contains and not what was planned.
        auto readBack = lib::readBasicFields(*built);
        if (!readBack) return readBack.failure();
        target = rich::inspect_tag(*readBack);
        plan.tag = std::move(*built);
    }
    Value& r = plan.report = Value::object();
    // "ok" says that the plan could be made; whether there is a tag to take is told by "ready".
    r["ok"] = true;
    r["ready"] = unresolved == 0;
    r["sourceVersion"] = s;
    r["targetVersion"] = t;
    r["encoding"] = options.encodingName;
    r["encodingScope"] = "Converted text only; opaque and restored frames retain their original bytes";
    r["frameCount"] = frames.size();
    r["unresolved"] = unresolved;
    r["limitedConversions"] = limited;
    r["archives"] = archives;
    r["discarded"] = discarded;
    r["restored"] = restored;
    r["issueCount"] = unresolved;
    r["page"] = options.page;
    r["pageSize"] = kReportPageSize;
    r["issues"] = std::move(issues);
    r["changeCount"] = changeCount;
    r["changes"] = std::move(changes);
    r["target"] = std::move(target);
    return plan;
}

}  // namespace tagsmith::compat
