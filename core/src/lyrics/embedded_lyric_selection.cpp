/*
 * Picks one lyric record from a list, or says why none can be used. The arguments are bounded
 * first; a second pass then counts the records that match the choice or, without one, the
 * preferred kind. A single match goes on to the verdict helper with its kind, read-only flag,
 * timestamp format and content type, and its index is returned whatever that verdict is.
 */
#include "lyrics/embedded_lyric_selection.h"

#include "zarn/record_admission.h"

namespace zarn::core {
namespace {
constexpr uint64_t kMaxRecords = 64;
}

EmbeddedLyricSelection selectEmbeddedLyricRecord(const EmbeddedLyricRecord* records, uint64_t count,
                                                 const EmbeddedLyricChoice& selection) noexcept {
    const bool chosen = selection.chosen != 0;
    if (count > kMaxRecords || (count != 0 && records == nullptr)) return {kEmbeddedLyricOverLimit, 0};
    if (chosen && !zarn_lib_both_within_64k(selection.language.size(), selection.description.size()))
        return {kEmbeddedLyricOverLimit, 0};
    bool anySynchronized = false;
    for (uint64_t i = 0; i < count; ++i) {
        if (!zarn_lib_both_within_64k(records[i].language.size(), records[i].description.size()))
            return {kEmbeddedLyricOverLimit, 0};
        if (records[i].kind == kEmbeddedLyricSynchronized) anySynchronized = true;
    }
    if (count == 0) return {chosen ? kEmbeddedLyricSelectionMissing : kEmbeddedLyricNothing, 0};

    // One synchronized record outranks any number of plain ones: kinds 0, 1, 0 prefer kind 1 and
    // select index 1, while kinds 0, 0 give two matches and end as ambiguous.
    const uint32_t preferred = anySynchronized ? kEmbeddedLyricSynchronized : kEmbeddedLyricPlain;
    uint64_t matches = 0;
    uint64_t last = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const EmbeddedLyricRecord& record = records[i];
        bool match = chosen ? record.kind == selection.kind && record.language == selection.language &&
                                  record.description == selection.description
                            : record.kind == preferred;
        if (match) {
            ++matches;
            last = i;
        }
    }
    if (matches == 0) return {chosen ? kEmbeddedLyricSelectionMissing : kEmbeddedLyricNothing, 0};
    if (matches > 1) return {kEmbeddedLyricAmbiguous, 0};
    const EmbeddedLyricRecord& record = records[last];
    return {zarn_lib_embedded_lyric_verdict(record.kind, record.readOnly, record.timestampFormat, record.contentType),
            last};
}

}  // namespace zarn::core
