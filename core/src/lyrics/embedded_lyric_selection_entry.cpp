/*
 * Turns the caller's flat records and optional choice into the core's string views, runs the
 * selection on them and hands back its verdict and index. Each pointer is checked against its
 * length before a view is made of it. The texts are not copied: the views point into the caller's
 * memory, which must stay unchanged during the call.
 */
#include "lyrics/embedded_lyric_selection.h"
#include "zarn/embedded_lyric_selection.h"

using namespace zarn::core;

namespace {

bool viewOk(const char* data, uint64_t length) noexcept { return length == 0 || data != nullptr; }

EmbeddedLyricRecord recordOf(const ZarnEmbeddedLyricIdentity& identity) noexcept {
    EmbeddedLyricRecord record;
    // Kinds above 2 fold into 2, so a choice of kind 7 matches a record of kind 9 if language and
    // description agree.
    record.kind = identity.kind > kEmbeddedLyricOther ? kEmbeddedLyricOther : identity.kind;
    record.language = std::string_view(identity.language, identity.languageLength);
    record.description = std::string_view(identity.description, identity.descriptionLength);
    record.readOnly = identity.readOnly != 0 ? 1 : 0;
    // Negative formats and types never match a supported value.
    record.timestampFormat = identity.timestampFormat < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(identity.timestampFormat);
    record.contentType = identity.contentType < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(identity.contentType);
    return record;
}

}  // namespace

uint32_t zarn_lib_embedded_lyric_select(const ZarnEmbeddedLyricIdentity* records, uint64_t count,
                                        const ZarnEmbeddedLyricIdentity* choice, uint64_t* index) noexcept {
    // Cleared before the checks, so a refused call does not leave the caller's old value here.
    if (index != nullptr) *index = 0;
    if (count > 64) return ZARN_EMBEDDED_LYRIC_OVER_LIMIT;
    if (count != 0 && records == nullptr) return ZARN_EMBEDDED_LYRIC_OVER_LIMIT;
    // Fixed room for 64 records, which the count check above must precede.
    EmbeddedLyricRecord copies[64];
    for (uint64_t i = 0; i < count; ++i) {
        if (!viewOk(records[i].language, records[i].languageLength) ||
            !viewOk(records[i].description, records[i].descriptionLength))
            return ZARN_EMBEDDED_LYRIC_OVER_LIMIT;
        copies[i] = recordOf(records[i]);
    }
    EmbeddedLyricChoice selection;
    if (choice != nullptr) {
        if (!viewOk(choice->language, choice->languageLength) ||
            !viewOk(choice->description, choice->descriptionLength))
            return ZARN_EMBEDDED_LYRIC_OVER_LIMIT;
        const EmbeddedLyricRecord chosen = recordOf(*choice);
        // These three fields are the identity; the choice's other fields play no part in matching.
        selection.kind = chosen.kind;
        selection.language = chosen.language;
        selection.description = chosen.description;
        selection.chosen = 1;
    }
    const EmbeddedLyricSelection answer = selectEmbeddedLyricRecord(copies, count, selection);
    if (index != nullptr) *index = answer.index;
    return answer.verdict;
}
