/*
 * Decides whether a set of saved lyric records is acceptable as a whole. The C++ function turns
 * the owned facts into flat summaries that borrow their strings, then calls the C entry, which
 * checks the array itself and then the records one by one. A single failing record refuses the
 * set, and an empty vector passes if its view does. Both functions test the set limit, since the C
 * entry can also be called directly.
 */
#include "document_operations/lyric_record_check.h"

#include <string_view>

#include "boundary/view_check.h"
#include "zarn/lyric_records.h"

namespace zarn::core {
namespace {

constexpr uint64_t kCompactRecordLimit = 8192;
constexpr uint64_t kKeyDigits = 64;
constexpr uint32_t kAllStringMembers = ZARN_LYRIC_RECORD_KIND_STRING | ZARN_LYRIC_RECORD_LANGUAGE_STRING |
                                       ZARN_LYRIC_RECORD_DESCRIPTION_STRING;

// Accepts exactly 64 hexadecimal digits in lower case; a key with "A" to "F" is refused, so the
// same digest cannot appear in two spellings.
bool isDigestKey(std::string_view key) noexcept {
    if (key.size() != kKeyDigits) return false;
    for (char c : key)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The two views are checked first, because the string_views built below read through these
// pointers.
bool recordPasses(const LyricRecordSummary& r, bool keyTest) noexcept {
    if (!viewWellFormed(r.key, r.keyLength) || !viewWellFormed(r.kind, r.kindLength)) return false;
    if (keyTest && !isDigestKey(std::string_view(r.key, static_cast<size_t>(r.keyLength)))) return false;
    // Exactly three members, each flagged as a string. The mask ignores other bits, so an
    // additional flag does not fail the record.
    if (r.memberCount != 3 || (r.stringMembers & kAllStringMembers) != kAllStringMembers) return false;
    std::string_view kind(r.kind, static_cast<size_t>(r.kindLength));
    if (kind != "plain" && kind != "synchronized") return false;
    // A compact size of 8192 still passes and 8193 does not. The description may be empty, but the
    // language may not.
    return r.languageLength != 0 && r.compactSize <= kCompactRecordLimit;
}

}  // namespace

bool checkLyricRecords(const std::vector<LyricRecordFacts>& records, bool keyTest) noexcept {
    if (records.size() > kLyricRecordSetLimit) return false;
    try {
        // The summaries point into the strings of records, which must stay unchanged until the
        // check returns. Allocating them can throw, hence the try block in this noexcept function.
        std::vector<LyricRecordSummary> summaries;
        summaries.reserve(records.size());
        for (const LyricRecordFacts& r : records)
            summaries.push_back(LyricRecordSummary{r.key.data(), r.key.size(), r.kind.data(), r.kind.size(),
                                                   r.languageLength, r.compactSize, r.memberCount,
                                                   r.stringMembers});
        return zarn_lib_lyric_record_summary_check(summaries.data(), summaries.size(), keyTest);
    } catch (...) {
        return false;
    }
}

}  // namespace zarn::core

using namespace zarn::core;

extern "C" bool zarn_lib_lyric_record_summary_check(const LyricRecordSummary* records, uint64_t count,
                                                    bool keyTest) noexcept {
    // Must come before the multiplication below: with at most 4096 records, count times the record
    // size cannot overflow.
    if (count > kLyricRecordSetLimit) return false;
    if (reinterpret_cast<uintptr_t>(records) % alignof(LyricRecordSummary) != 0 ||
        !viewWellFormed(records, count * sizeof(LyricRecordSummary)))
        return false;
    for (uint64_t i = 0; i < count; ++i)
        if (!recordPasses(records[i], keyTest)) return false;
    return true;
}
