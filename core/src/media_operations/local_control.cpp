/*
 * Checks input from a local channel: whether a receive buffer holds a complete frame, whether a
 * command carries the right token, and which response format a word names. The extern "C"
 * functions hold the checks and refuse malformed or overlapping views before using them. The
 * zarn::core functions wrap them, passing views as pointer and count and turning a refusal into an
 * ordinary return value.
 */
#include "media_operations/local_control.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "boundary/view_check.h"
#include "document_operations/utf16_text.h"

namespace zarn::core {
namespace {

constexpr char kFramePrefix[] = "ZARN-DATA ";
// Counts the prefix without its terminating NUL, which sizeof would include.
constexpr uint64_t kFramePrefixLength = 10;
constexpr uint64_t kMostLengthDigits = 10;

constexpr bool isAsciiSpace(unsigned char c) noexcept {
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

// Accepts two forms: the prefix, a decimal byte count, '\n' and the payload, or else a plain line
// ending in '\n'. An empty buffer, or one with no '\n' yet, gets the zeroed verdict.
DataFrameVerdict judgeFrame(const unsigned char* data, uint64_t n, uint64_t maximum) noexcept {
    DataFrameVerdict verdict{};
    if (n > maximum) {
        verdict.kind = ZARN_FRAME_TOO_LARGE;
        return verdict;
    }
    if (n == 0) return verdict;
    const void* lfPtr = std::memchr(data, '\n', static_cast<size_t>(n));
    if (lfPtr == nullptr) return verdict;
    uint64_t lf = static_cast<uint64_t>(static_cast<const unsigned char*>(lfPtr) - data);

    // The length test keeps the comparison within the first line; anything shorter than the prefix
    // is treated as a plain line.
    if (lf >= kFramePrefixLength && std::memcmp(data, kFramePrefix, kFramePrefixLength) == 0) {
        verdict.framed = 1;
        uint64_t digits = lf - kFramePrefixLength;
        if (digits < 1 || digits > kMostLengthDigits) {
            verdict.kind = ZARN_FRAME_BAD_HEADER;
            return verdict;
        }
        uint64_t payload = 0;
        for (uint64_t i = kFramePrefixLength; i < lf; ++i) {
            if (data[i] < '0' || data[i] > '9') {
                verdict.kind = ZARN_FRAME_BAD_HEADER;
                return verdict;
            }
            payload = payload * 10 + (data[i] - '0');  // ten digits cannot overflow
        }
        // The subtraction cannot wrap, because lf < n <= maximum. A frame that could never fit is
        // refused from its header, before the payload arrives: "ZARN-DATA 5" has lf = 11, so a
        // maximum of 16 leaves room for 4 and the count of 5 fails.
        if (payload < 1 || payload > maximum - lf - 1) {
            verdict.kind = ZARN_FRAME_BAD_HEADER;
            return verdict;
        }
        // For "ZARN-DATA 5\nhello" this is 11 + 1 + 5 = 17: fewer bytes are incomplete, more are
        // trailing data, and exactly 17 give offset 12 and length 5.
        uint64_t frameLength = lf + 1 + payload;
        if (n < frameLength) {
            verdict.kind = ZARN_FRAME_INCOMPLETE;
        } else if (n > frameLength) {
            verdict.kind = ZARN_FRAME_TRAILING_DATA;
        } else {
            verdict.kind = ZARN_FRAME_COMPLETE;
            verdict.offset = lf + 1;
            verdict.length = payload;
        }
        return verdict;
    }

    // For a plain line, bytes after the first '\n' are not looked at. Trimming also drops the '\r'
    // of a CRLF ending: " play \r\n" gives offset 1 and length 4. A blank line is complete with
    // offset and length 0.
    uint64_t begin = 0;
    uint64_t end = lf;
    while (begin < end && isAsciiSpace(data[begin])) ++begin;
    while (end > begin && isAsciiSpace(data[end - 1])) --end;
    verdict.kind = ZARN_FRAME_COMPLETE;
    verdict.offset = begin == end ? 0 : begin;
    verdict.length = end - begin;
    return verdict;
}

bool unitsOverlap(const char16_t* a, uint64_t aCount, const void* b, uint64_t bBytes) noexcept {
    return viewsOverlap(a, aCount * sizeof(char16_t), b, bBytes);
}

// Equal lengths are compared without an early exit, so the time taken does
// not tell a client how much of a guessed token was right.
bool tokensMatch(const char16_t* presented, uint64_t presentedCount, const char16_t* expected,
                 uint64_t expectedCount) noexcept {
    // An empty token is refused even when the expected one is empty too, so an unset token lets
    // nobody in.
    if (presentedCount == 0 || presentedCount != expectedCount) return false;
    return sodium_memcmp(presented, expected, static_cast<size_t>(presentedCount * sizeof(char16_t))) == 0;
}

}  // namespace

DataFrameVerdict parseDataFrame(std::string_view buffer, uint64_t maximum) noexcept {
    DataFrameVerdict verdict{};
    if (!zarn_lib_data_frame_parse(buffer.data(), buffer.size(), maximum, &verdict)) {
        verdict = DataFrameVerdict{};
        verdict.kind = ZARN_FRAME_BAD_HEADER;
    }
    return verdict;
}

LocalCommand checkLocalCommand(std::u16string_view presentedToken, std::u16string_view expectedToken,
                               std::u16string_view command, uint64_t capacity) {
    LocalCommand result;
    // Must not be less than the cut made in zarn_lib_local_command_parse, which refuses a smaller
    // output: capacity 4 with a command of 6 units reserves 4.
    uint64_t room = std::min<uint64_t>(capacity, command.size());
    std::u16string output(static_cast<size_t>(room), u'\0');
    uint64_t written = 0;
    // A wrong token, a malformed view and an overlap all give the same unaccepted result, so the
    // caller cannot tell them apart.
    if (!zarn_lib_local_command_parse(presentedToken.data(), presentedToken.size(), expectedToken.data(),
                                      expectedToken.size(), command.data(), command.size(), capacity,
                                      output.data(), room, &written))
        return result;
    // Checked before the resize, which would otherwise grow the text with NUL units that were
    // never part of the command.
    if (written > room) throw std::runtime_error("The local command view is out of range");
    output.resize(static_cast<size_t>(written));
    result.accepted = true;
    result.text = std::move(output);
    return result;
}

int32_t parseResponseFormat(std::u16string_view text) noexcept {
    return zarn_lib_response_format_parse(text.data(), text.size());
}

}  // namespace zarn::core

using namespace zarn::core;

extern "C" bool zarn_lib_data_frame_parse(const char* buffer, uint64_t length, uint64_t maximum,
                                          DataFrameVerdict* verdict) noexcept {
    if (!viewWellFormed(buffer, length) || !slotWellFormed(verdict)) return false;
    // The verdict is written through a pointer, so it may not lie over the bytes being judged. On
    // refusal it is left untouched.
    if (viewsOverlap(buffer, length, verdict, sizeof *verdict)) return false;
    *verdict = judgeFrame(reinterpret_cast<const unsigned char*>(buffer), length, maximum);
    return true;
}

extern "C" bool zarn_lib_local_command_parse(const char16_t* presented, uint64_t presentedCount,
                                             const char16_t* expected, uint64_t expectedCount,
                                             const char16_t* command, uint64_t commandCount, uint64_t capacity,
                                             char16_t* output, uint64_t outputRoom, uint64_t* written) noexcept {
    if (!utf16ViewWellFormed(presented, presentedCount) || !utf16ViewWellFormed(expected, expectedCount) ||
        !utf16ViewWellFormed(command, commandCount) || !slotWellFormed(written))
        return false;
    uint64_t cut = std::min(capacity, commandCount);
    // A null output is allowed only when nothing would be copied, that is, when the capacity or
    // the command is empty.
    if (outputRoom < cut || !utf16ViewWellFormed(output, outputRoom) || (cut > 0 && output == nullptr))
        return false;
    uint64_t outputBytes = outputRoom * sizeof(char16_t);
    // The output may not share memory with an input or with the count, since writing it would
    // change them. The inputs may overlap one another, as they are only read.
    if (unitsOverlap(presented, presentedCount, output, outputBytes) ||
        unitsOverlap(expected, expectedCount, output, outputBytes) ||
        unitsOverlap(command, commandCount, output, outputBytes) ||
        viewsOverlap(written, sizeof *written, output, outputBytes))
        return false;
    // Comes before the first write, so a wrong token leaves both `output` and `written` as they
    // were.
    if (!tokensMatch(presented, presentedCount, expected, expectedCount)) return false;
    *written = cleanUtf16Line(std::u16string_view(command, static_cast<size_t>(cut)), output);
    return true;
}

extern "C" int32_t zarn_lib_response_format_parse(const char16_t* text, uint64_t count) noexcept {
    if (!utf16ViewWellFormed(text, count)) return -1;
    std::u16string_view word(text, static_cast<size_t>(count));
    // The match is exact: "JSON" or " json" gives -1, the same answer as a malformed view.
    if (word == u"json") return ZARN_RESPONSE_JSON;
    if (word == u"gcf") return ZARN_RESPONSE_GCF;
    if (word == u"auto") return ZARN_RESPONSE_AUTO;
    return -1;
}
