/*
 * Decides whether a buffer holds one complete HTTP/1.0 or HTTP/1.1 request, needs more bytes, or
 * is refused with status 400, 413 or 414. admitHttpRequestHead goes through the C entry point,
 * which checks the pointers and hands the bytes to judge. judge looks for the blank line first,
 * then reads the request line, the headers and the body length in that order, and answers with
 * offsets into the buffer instead of copies. The C++ wrapper records refusals and throws when the
 * arguments are refused or the outcome is inconsistent.
 */
#include "http_head/http_request_head.h"

#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "boundary/boundary_rejection.h"
#include "boundary/view_check.h"

namespace zarn::core {
namespace {

// Serves as the "no offset" answer and also as the largest uint64_t in the overflow checks of
// judge.
constexpr uint64_t kNotFound = std::numeric_limits<uint64_t>::max();

constexpr uint8_t kTokenClass = 1;  // may appear in a method or header name
constexpr uint8_t kValueClass = 2;  // may appear in a header value

// Runs at compile time, so classifying a byte later costs one table read. A byte can have both
// classes, as letters and digits do.
constexpr std::array<uint8_t, 256> makeByteClasses() {
    std::array<uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        bool token = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        for (char p : std::string_view("!#$%&'*+-.^_`|~"))
            if (c == static_cast<unsigned char>(p)) token = true;
        // Bytes from 0x80 up count as value bytes; control bytes other than tab do not, and that
        // includes CR and LF.
        bool value = (c >= 0x20 && c != 0x7F) || c == '\t';
        classes[c] = static_cast<uint8_t>((token ? kTokenClass : 0) | (value ? kValueClass : 0));
    }
    return classes;
}
constexpr std::array<uint8_t, 256> kByteClasses = makeByteClasses();

bool allTokenBytes(const unsigned char* p, uint64_t n) noexcept {
    for (uint64_t i = 0; i < n; ++i)
        if (!(kByteClasses[p[i]] & kTokenClass)) return false;
    // An empty run is refused, so callers need no length check of their own.
    return n > 0;
}

// Offset of the first CR LF CR LF, found by jumping from line feed to line
// feed so the server's rescans on every read stay cheap.
uint64_t findBlankLine(const unsigned char* data, uint64_t n) noexcept {
    if (n < 4) return kNotFound;
    const unsigned char* end = data + n;
    // The earliest line feed that can end the sequence is at offset 3, and starting there keeps
    // p[-3] inside the buffer.
    const unsigned char* p = data + 3;
    while (p < end) {
        p = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (p == nullptr) return kNotFound;
        // For "GET / HTTP/1.1" with a bare blank line after it, the line feed at 15 fails on
        // p[-2], the one at 17 matches, and the result is 14.
        if (p[-1] == '\r' && p[-2] == '\n' && p[-3] == '\r') return static_cast<uint64_t>(p - 3 - data);
        ++p;
    }
    return kNotFound;
}

// Offset of the next CR LF at or after `from` (at most `headEnd`, where the
// blank line guarantees one).
uint64_t findLineEnd(const unsigned char* data, uint64_t from, uint64_t headEnd) noexcept {
    // Starts one past `from` so that p[-1] is never before it. The end includes the line feed at
    // headEnd + 1, which closes the last line.
    const unsigned char* p = data + from + 1;
    const unsigned char* end = data + headEnd + 2;
    while (p < end) {
        p = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (p == nullptr) break;
        if (p[-1] == '\r') return static_cast<uint64_t>(p - 1 - data);
        ++p;
    }
    return headEnd;
}

// The word must be given in lower case, because only the buffer's bytes are folded.
bool equalsIgnoringAsciiCase(const unsigned char* p, uint64_t n, const char* word) noexcept {
    uint64_t wordLength = std::strlen(word);
    if (n != wordLength) return false;
    for (uint64_t i = 0; i < n; ++i) {
        unsigned char c = p[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        if (c != static_cast<unsigned char>(word[i])) return false;
    }
    return true;
}

// The offsets and lengths stay zero; judge fills them only for a complete request.
HttpAdmission verdict(uint32_t status, uint32_t detail) noexcept {
    HttpAdmission outcome{};
    outcome.status = status;
    outcome.detail = detail;
    return outcome;
}

HttpAdmission judge(const unsigned char* data, uint64_t n, uint64_t maxRequest, uint64_t maxBody,
                    uint64_t maxTarget) noexcept {
    // Comes before the search for the blank line, so an endless head ends in 413 once it passes
    // the limit instead of staying incomplete.
    if (n > maxRequest) return verdict(413, ZARN_HTTP_DETAIL_REQUEST_TOO_LARGE);
    uint64_t headEnd = findBlankLine(data, n);
    if (headEnd == kNotFound) return verdict(ZARN_HTTP_INCOMPLETE, 0);

    // Request line: method SP target SP version, split at the first and the
    // last space so a space inside the target is caught by the byte rule.
    uint64_t lineEnd = findLineEnd(data, 0, headEnd);
    const void* firstSpacePtr = std::memchr(data, ' ', static_cast<size_t>(lineEnd));
    if (firstSpacePtr == nullptr) return verdict(400, ZARN_HTTP_DETAIL_REQUEST_LINE);
    uint64_t firstSpace = static_cast<uint64_t>(static_cast<const unsigned char*>(firstSpacePtr) - data);
    // The first space was found before lineEnd, so this walk back is sure to stop.
    uint64_t lastSpace = lineEnd - 1;
    while (data[lastSpace] != ' ') --lastSpace;
    // Refuses an empty method and an empty target. "GET / HTTP/1.1" has its spaces at 3 and 5 and
    // passes, while two spaces in a row at 3 and 4 do not.
    if (firstSpace == 0 || lastSpace <= firstSpace + 1) return verdict(400, ZARN_HTTP_DETAIL_REQUEST_LINE);
    if (!allTokenBytes(data, firstSpace)) return verdict(400, ZARN_HTTP_DETAIL_REQUEST_LINE);
    uint64_t versionLength = lineEnd - lastSpace - 1;
    const unsigned char* version = data + lastSpace + 1;
    if (versionLength != 8 || (std::memcmp(version, "HTTP/1.0", 8) != 0 && std::memcmp(version, "HTTP/1.1", 8) != 0))
        return verdict(400, ZARN_HTTP_DETAIL_REQUEST_LINE);

    uint64_t targetStart = firstSpace + 1;
    uint64_t targetLength = lastSpace - targetStart;
    // The length is judged before the content, so an overlong target gets 414 even if it also
    // holds a forbidden byte.
    if (targetLength > maxTarget) return verdict(414, 0);
    if (data[targetStart] != '/') return verdict(400, ZARN_HTTP_DETAIL_REQUEST_LINE);
    for (uint64_t i = targetStart; i < lastSpace; ++i) {
        unsigned char c = data[i];
        if (c <= 0x20 || c == '#' || c == 0x7F) return verdict(400, ZARN_HTTP_DETAIL_REQUEST_LINE);
    }

    bool haveLength = false;
    uint64_t bodyLength = 0;
    // One pass over the header lines. The blank line at the head end stops
    // every inner loop: CR is neither a token nor a value byte.
    for (uint64_t pos = lineEnd + 2; pos < headEnd + 2;) {
        const uint64_t nameStart = pos;
        while (kByteClasses[data[pos]] & kTokenClass) ++pos;
        // The colon must follow the name directly, so a space before it or a folded line that
        // begins with one is refused.
        if (pos == nameStart || data[pos] != ':') return verdict(400, ZARN_HTTP_DETAIL_HEADERS);
        const unsigned char* name = data + nameStart;
        const uint64_t nameLength = pos - nameStart;
        uint64_t valueStart = ++pos;
        while (kByteClasses[data[pos]] & kValueClass) ++pos;
        // The value loop stops at CR, LF or another control byte; only a full CR LF is taken as
        // the end of the line.
        if (data[pos] != '\r' || data[pos + 1] != '\n') return verdict(400, ZARN_HTTP_DETAIL_HEADERS);
        uint64_t valueEnd = pos;
        pos += 2;
        while (valueStart < valueEnd && (data[valueStart] == ' ' || data[valueStart] == '\t')) ++valueStart;
        while (valueEnd > valueStart && (data[valueEnd - 1] == ' ' || data[valueEnd - 1] == '\t')) --valueEnd;

        if (equalsIgnoringAsciiCase(name, nameLength, "content-length")) {
            if (valueStart == valueEnd) return verdict(400, ZARN_HTTP_DETAIL_CONTENT_LENGTH);
            uint64_t value = 0;
            for (uint64_t i = valueStart; i < valueEnd; ++i) {
                unsigned char c = data[i];
                if (c < '0' || c > '9') return verdict(400, ZARN_HTTP_DETAIL_CONTENT_LENGTH);
                uint64_t digit = c - '0';
                // Tests before multiplying, so value * 10 + digit cannot wrap. At
                // 1844674407370955161 a digit of 5 still fits and gives the largest uint64_t,
                // while a 6 is refused.
                if (value > (kNotFound - digit) / 10) return verdict(400, ZARN_HTTP_DETAIL_CONTENT_LENGTH);
                value = value * 10 + digit;
            }
            // Repeated lengths are accepted when their numbers agree and refused when they differ.
            if (haveLength && value != bodyLength) return verdict(400, ZARN_HTTP_DETAIL_CONTENT_LENGTH);
            haveLength = true;
            bodyLength = value;
        } else if (equalsIgnoringAsciiCase(name, nameLength, "transfer-encoding")) {
            // A body is measured by Content-Length alone, so a request with a transfer coding is
            // refused whatever its value.
            return verdict(400, ZARN_HTTP_DETAIL_HEADERS);
        }
    }

    if (bodyLength > maxBody) return verdict(413, ZARN_HTTP_DETAIL_BODY_TOO_LARGE);
    // headEnd is the offset of the blank line's first CR, so the four bytes of CR LF CR LF are
    // added.
    uint64_t headLength = headEnd + 4;
    // The first half keeps the sum in the second from wrapping.
    if (bodyLength > kNotFound - headLength || headLength + bodyLength > maxRequest)
        return verdict(413, ZARN_HTTP_DETAIL_REQUEST_TOO_LARGE);
    uint64_t requestLength = headLength + bodyLength;
    if (n < requestLength) return verdict(ZARN_HTTP_INCOMPLETE, 0);
    // Bytes after the body are refused, so the buffer may hold one request and not the start of a
    // next.
    if (n > requestLength) return verdict(400, ZARN_HTTP_DETAIL_HEADERS);

    HttpAdmission outcome = verdict(ZARN_HTTP_COMPLETE, 0);
    outcome.bufferLength = requestLength;
    outcome.headEnd = headEnd;
    outcome.methodLength = firstSpace;
    outcome.targetStart = targetStart;
    outcome.targetLength = targetLength;
    return outcome;
}

}  // namespace

HttpAdmission admitHttpRequestHead(std::string_view buffer, uint64_t maxRequestSize, uint64_t maxBodySize,
                                   uint64_t maxTargetSize) {
    HttpAdmission outcome{};
    AdmissionResult result = zarn_lib_http_request_admit(buffer.data(), buffer.size(), maxRequestSize,
                                                         maxBodySize, maxTargetSize, &outcome);
    // This concerns the arguments themselves, not the request: a refused request still comes back
    // as accepted here, with its status in the outcome.
    if (result.reason != ZARN_REASON_ACCEPTED) {
        recordBoundaryRejection(BoundaryTarget::HttpRequestHead, result.reason, result.offset, buffer.size(),
                                result.expected, result.actual);
        throw std::invalid_argument("HTTP buffer admission failed");
    }
    switch (outcome.status) {
        case ZARN_HTTP_INCOMPLETE:
            return outcome;
        case ZARN_HTTP_COMPLETE: {
            uint64_t n = buffer.size();
            uint64_t head = outcome.headEnd;
            // Written with subtractions that the earlier terms keep from going below zero, so
            // large values cannot wrap round and pass.
            bool inRange = outcome.bufferLength == n && head <= n && n - head >= 4 &&
                           outcome.methodLength <= head && outcome.targetStart <= head &&
                           outcome.targetLength <= head - outcome.targetStart;
            if (!inRange) throw std::runtime_error("Invalid HTTP admission ranges");
            return outcome;
        }
        case 400:
        case 413:
        case 414:
            // The status goes into the record as the actual value; the caller still gets the whole
            // outcome, detail included, to answer with.
            recordBoundaryRejection(BoundaryTarget::HttpRequestHead, ZARN_REASON_INVALID_CONTENT, 0, buffer.size(),
                                    0, outcome.status);
            return outcome;
        default:
            throw std::runtime_error("Invalid HTTP admission outcome");
    }
}

}  // namespace zarn::core

using namespace zarn::core;

// Being noexcept and extern "C", it reports trouble through its result. The outcome is written
// only after the checks have passed.
extern "C" AdmissionResult zarn_lib_http_request_admit(const char* buffer, uint64_t length, uint64_t maxRequestSize,
                                                       uint64_t maxBodySize, uint64_t maxTargetSize,
                                                       HttpAdmission* outcome) noexcept {
    if (!viewWellFormed(buffer, length) || !slotWellFormed(outcome))
        return refused(ZARN_REASON_INVALID_VIEW, 0, 0, length);
    // The outcome must not share memory with the buffer, since writing it would change the request
    // bytes that its offsets refer to.
    if (viewsOverlap(buffer, length, outcome, sizeof *outcome)) return refused(ZARN_REASON_INVALID_VIEW);
    *outcome = judge(reinterpret_cast<const unsigned char*>(buffer), length, maxRequestSize, maxBodySize,
                     maxTargetSize);
    return admitted();
}
