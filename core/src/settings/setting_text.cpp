/*
 * Cleans setting text and tests setting names by passing bytes to the C entries and fitting each
 * string to the length they report. The UTF-8 steps share one length check that throws, while the
 * boundary rewrite reads a result record and reports a rejection before it gives up. The composed
 * cleaners fix the order of work: separators, control characters, repair, then the cut and the
 * trim.
 */
#include "settings/setting_text.h"

#include <array>
#include <stdexcept>

#include "settings/boundary_admission_error.h"
#include "text/ascii_case.h"
#include "zarn/settings.h"

namespace zarn::core {
namespace {

// An entry refuses with the largest uint64_t, which is above any real string length, so this one
// comparison catches both a refusal and an overlong answer. Without it, resize would try to grow
// the string.
uint64_t checkedCleanupLength(uint64_t answer, uint64_t inputLength) {
    if (answer > inputLength) throw std::length_error(kUtf8CleanupRejected);  // -1 included
    return answer;
}

bool isTrimmedSpace(char byte) noexcept {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

std::string trimmedSpaces(std::string text) {
    size_t end = text.size();
    while (end > 0 && isTrimmedSpace(text[end - 1])) --end;
    size_t begin = 0;
    while (begin < end && isTrimmedSpace(text[begin])) ++begin;
    // The tail goes first because `end` counts from the untrimmed start. For "  ab " end is 4 and
    // begin is 2: resize leaves "  ab", erase leaves "ab". Text of white space alone ends with
    // both at 0.
    text.resize(end);
    text.erase(0, begin);
    return text;
}

}  // namespace

std::string normalizeLineSeparators(std::string text) {
    text.resize(checkedCleanupLength(zarn_lib_normalize_line_separators(text.data(), text.size()), text.size()));
    return text;
}

std::string repairUtf8(std::string text) {
    text.resize(checkedCleanupLength(zarn_lib_repair_utf8(text.data(), text.size()), text.size()));
    return text;
}

std::string truncateUtf8(std::string text, uint64_t limit) {
    text.resize(checkedCleanupLength(zarn_lib_truncate_utf8(text.data(), text.size(), limit), text.size()));
    return text;
}

uint64_t utf8CharOffset(std::string_view text, uint64_t count) {
    return checkedCleanupLength(zarn_lib_utf8_char_offset(text.data(), text.size(), count), text.size());
}

std::string rewriteBoundary(BoundaryTarget mode, std::string text) {
    uint64_t newLength = 0;
    AdmissionResult result =
        zarn_lib_boundary_rewrite(static_cast<uint32_t>(mode), text.data(), text.size(), &newLength);
    if (result.reason != ZARN_REASON_ACCEPTED) {
        recordBoundaryRejection(mode, result.reason, result.offset, text.size(), result.expected, result.actual);
        throwBoundaryAdmissionFailed();
    }
    // Even an accepted rewrite may not claim more bytes than it was given, or resize would append
    // bytes the entry never wrote.
    if (newLength > text.size()) {
        recordBoundaryRejection(mode, ZARN_REASON_SIZE_LIMIT, 0, text.size(), text.size(), newLength);
        throwBoundaryAdmissionFailed();
    }
    text.resize(newLength);
    return text;
}

std::string trimSettingText(std::string text) {
    return trimmedSpaces(rewriteBoundary(BoundaryTarget::ControlCharacters, std::move(text)));
}

std::string cleanSettingText(std::string text) {
    text = normalizeLineSeparators(std::move(text));
    text = rewriteBoundary(BoundaryTarget::ControlCharacters, std::move(text));
    // Repair comes last so that the result is valid UTF-8 whatever broken sequences the earlier
    // replacements touched.
    return repairUtf8(std::move(text));
}

std::string cleanSettingTextToBytes(std::string text, uint64_t limit) {
    // The cut needs repaired text, since truncation stops at the first broken byte. Trimming
    // follows because a cut can expose a space: "ab cd" with limit 3 becomes "ab ", then "ab".
    return trimSettingText(truncateUtf8(cleanSettingText(std::move(text)), limit));
}

std::string lowercaseSettingText(std::string text) { return lowercaseAscii(std::move(text)); }

bool isSensitiveSettingName(std::string name) {
    name = trimSettingText(std::move(name));
    // The word list is upper case and the search compares bytes exactly, so "api_key" must become
    // "API_KEY" to match KEY. The match may sit anywhere in the name.
    for (char& byte : name)
        if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
    static constexpr std::array<std::string_view, 7> kSecretWords = {"KEY",        "TOKEN",     "SECRET", "PASSWORD",
                                                                     "PASS",       "CREDENTIAL", "COOKIE"};
    std::array<ZarnByteView, kSecretWords.size()> words{};
    for (size_t i = 0; i < kSecretWords.size(); ++i) words[i] = {kSecretWords[i].data(), kSecretWords[i].size()};
    return zarn_lib_text_contains_any(name.data(), name.size(), words.data(), words.size()) == 1;
}

}  // namespace zarn::core
