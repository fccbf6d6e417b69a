// Any bytes as a receive buffer: the verdict is one of the five statuses,
// a complete request's ranges lie inside the buffer and match its bytes,
// and a shorter read of the same request only ever waits for more.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zarn/http_head.h"

namespace {

uint64_t limitFrom(uint8_t code, uint64_t size) {
    // Mostly no limit, sometimes a limit near the buffer size.
    if (code < 128) return UINT64_MAX;
    return size * (code - 128) / 64;
}

HttpAdmission admit(const char* buffer, uint64_t length, uint64_t maxRequest, uint64_t maxBody,
                    uint64_t maxTarget) {
    HttpAdmission outcome{};
    const AdmissionResult r = zarn_lib_http_request_admit(buffer, length, maxRequest, maxBody, maxTarget, &outcome);
    if (r.reason != ZARN_REASON_ACCEPTED) std::abort();
    return outcome;
}

bool isTokenByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint64_t n = size - 3;
    // A copy of exactly the request bytes, so reading past them is caught.
    std::vector<char> buffer(data + 3, data + size);
    const char* bytes = n == 0 ? nullptr : buffer.data();
    const uint64_t maxRequest = limitFrom(data[0], n), maxBody = limitFrom(data[1], n),
                   maxTarget = limitFrom(data[2], n);
    const HttpAdmission outcome = admit(bytes, n, maxRequest, maxBody, maxTarget);

    switch (outcome.status) {
        case ZARN_HTTP_INCOMPLETE:
        case 414:
            if (outcome.detail != 0) std::abort();
            return 0;
        case 400:
            if (outcome.detail < ZARN_HTTP_DETAIL_CONTENT_LENGTH || outcome.detail > ZARN_HTTP_DETAIL_HEADERS)
                std::abort();
            return 0;
        case 413:
            if (outcome.detail != ZARN_HTTP_DETAIL_REQUEST_TOO_LARGE &&
                outcome.detail != ZARN_HTTP_DETAIL_BODY_TOO_LARGE)
                std::abort();
            return 0;
        case ZARN_HTTP_COMPLETE:
            break;
        default:
            std::abort();
    }

    const uint64_t head = outcome.headEnd;
    if (outcome.detail != 0 || outcome.bufferLength != n || n > maxRequest || head > n || n - head < 4)
        std::abort();
    if (std::memcmp(bytes + head, "\r\n\r\n", 4) != 0) std::abort();
    if (n - head - 4 > maxBody) std::abort();
    if (outcome.methodLength == 0 || outcome.targetStart != outcome.methodLength + 1 ||
        outcome.targetLength == 0 || outcome.targetLength > maxTarget ||
        outcome.targetStart + outcome.targetLength > head)
        std::abort();
    for (uint64_t i = 0; i < outcome.methodLength; ++i)
        if (!isTokenByte(static_cast<unsigned char>(bytes[i]))) std::abort();
    if (bytes[outcome.methodLength] != ' ' || bytes[outcome.targetStart] != '/' ||
        bytes[outcome.targetStart + outcome.targetLength] != ' ')
        std::abort();
    for (uint64_t i = outcome.targetStart; i < outcome.targetStart + outcome.targetLength; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c <= 0x20 || c == '#' || c == 0x7F) std::abort();
    }
    // No earlier blank line than the one named.
    for (uint64_t i = 0; i < head; ++i)
        if (std::memcmp(bytes + i, "\r\n\r\n", 4) == 0) std::abort();

    // A server reading the same request in two parts sees it incomplete first.
    const uint64_t part = n * data[0] / 256;
    std::vector<char> prefix(bytes, bytes + part);
    const HttpAdmission early = admit(part == 0 ? nullptr : prefix.data(), part, maxRequest, maxBody, maxTarget);
    if (early.status != ZARN_HTTP_INCOMPLETE) std::abort();
    return 0;
}
