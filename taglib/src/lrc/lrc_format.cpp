/*
 * Checks a request and builds its LRC text in memory, tags before cues. The cue loop reads members
 * without testing them, so validate_cues has to run first. A failure returns no partial text.
 */
#include <cstdio>
#include <string>

#include "lrc/lrc.h"
#include "lrc/lrc_rules.h"
#include "structured/whole_number.h"

namespace tagsmith::lrc {

namespace {

// 61234 becomes [01:01.234]. Minutes are not wrapped into hours, so 6000000 gives [100:00.000].
void appendTimestamp(std::string& out, uint64_t time) {
    // The largest 64-bit time has 15 minute digits, 24 characters in all, so every stamp fits.
    char stamp[32];
    const int length = std::snprintf(stamp, sizeof stamp, "[%02llu:%02llu.%03llu]",
                                     static_cast<unsigned long long>(time / 60000),
                                     static_cast<unsigned long long>(time / 1000 % 60),
                                     static_cast<unsigned long long>(time % 1000));
    out.append(stamp, static_cast<size_t>(length));
}

}  // namespace

Outcome<std::string> format(const structured::Value& request) {
    // A null pointer stands for both a request that is no object and a missing member; past the
    // next check, request is known to be an object.
    const structured::Value* cues = request.is_object() && request.contains("cues") ? &request["cues"] : nullptr;
    if (!cues || !cues->is_array()) return fail("LRC cues must be an array");
    const auto& cueList = cues->get_ref<const structured::Value::array_t&>();
    if (auto valid = validate_cues(cueList); !valid) return valid.failure();
    const structured::Value* metadata = request.contains("metadata") ? &request["metadata"] : nullptr;
    if (!metadata || !metadata->is_array()) return fail("LRC metadata must be an array");
    const auto& entries = metadata->get_ref<const structured::Value::array_t&>();
    if (entries.size() > kMaxMetadataTags) return fail("At most 128 LRC metadata tags are supported");

    std::string out;
    for (const structured::Value& entry : entries) {
        auto tag = validate_metadata_entry(entry);
        if (!tag) return tag.failure();
        out += '[';
        out += tag->key;
        out += ':';
        out += tag->value;
        out += "]\n";
    }
    // Called only for its failure; cue times are written unshifted.
    if (auto offset = resolve_offset(entries); !offset) return offset.failure();
    for (const structured::Value& cue : cueList) {
        appendTimestamp(out, *structured::wholeNonNegative(cue["time"]));
        out += cue["text"].get_ref<const std::string&>();
        out += '\n';
    }
    if (out.size() > kDocumentLimit) return fail("Formatted LRC exceeds 256 KiB");
    return out;
}

}  // namespace tagsmith::lrc
