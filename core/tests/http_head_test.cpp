/*
 * Tests how a buffered HTTP request is judged, from its request line to the last byte of its body.
 * The entry writes a verdict into an outcome slot: status 0 asks for more bytes, 1 admits the
 * request, and 400, 413 or 414 refuse it, with detail narrowing down the cause. The returned
 * reason speaks only of the call itself, so a refused request still returns 0. Helpers load
 * recorded client requests and damage copies of them, and short hand-written requests cover the
 * grammar. The last two tests go through the adapter, which records refusals and throws for a
 * broken call.
 */
#include "http_head/http_request_head.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>

#include "boundary/boundary_rejection.h"
#include "zarn/http_head.h"

namespace zarn::core {
namespace {

constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();
// The request server's own limits: 128 KiB in all, 64 KiB of body.
constexpr uint64_t kServerRequest = 131072;
constexpr uint64_t kServerBody = 65536;

// EXPECT does not stop the test, so a file that cannot be opened is reported by name and comes
// back as an empty string. Binary mode keeps the CR LF pairs, on which the tests depend.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(ZARN_TEST_DATA_DIR) + "/http/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

HttpAdmission admit(const std::string& buffer, uint64_t maxRequest = kServerRequest,
                    uint64_t maxBody = kServerBody, uint64_t maxTarget = kNoLimit) {
    HttpAdmission outcome{};
    AdmissionResult result =
        zarn_lib_http_request_admit(buffer.data(), buffer.size(), maxRequest, maxBody, maxTarget, &outcome);
    EXPECT_EQ(result.reason, 0u);
    return outcome;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // Resuming after the inserted text keeps the loop finite when the replacement contains the
    // searched text, as when Host: becomes a new header followed by Host:. An empty search text
    // would match without end, so from must not be empty.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct ClientFixture {
    const char* file;
    const char* method;
    const char* target;
    uint64_t bodyLength;
};

const ClientFixture kClients[] = {
    {"curl_http10.bin", "GET", "/", 0},
    {"curl_http11.bin", "GET", "/", 0},
    {"curl_post.bin", "POST", "/api/requests", 16},
    {"chromium.bin", "GET", "/", 0},
};

TEST(HttpHead, AdmitsRequestsOfRealClients) {
    for (const ClientFixture& c : kClients) {
        SCOPED_TRACE(c.file);
        std::string request = fixture(c.file);
        HttpAdmission outcome = admit(request);
        ASSERT_EQ(outcome.status, 1u);
        EXPECT_EQ(outcome.bufferLength, request.size());
        // headEnd is the position of the first byte of CR LF CR LF, so the body starts four bytes
        // later.
        EXPECT_EQ(outcome.headEnd, request.find("\r\n\r\n"));
        EXPECT_EQ(request.size() - outcome.headEnd - 4, c.bodyLength);
        EXPECT_EQ(request.substr(0, outcome.methodLength), c.method);
        EXPECT_EQ(request.substr(outcome.targetStart, outcome.targetLength), c.target);
    }
}

TEST(HttpHead, EveryProperPrefixOfARealRequestIsIncomplete) {
    for (const ClientFixture& c : kClients) {
        std::string request = fixture(c.file);
        // Cuts run from the empty buffer to one byte short of the whole. For the POST, those
        // inside its 16-byte body already hold a complete head, yet headEnd must still be 0, so a
        // caller cannot learn the head's end from an incomplete outcome.
        for (size_t cut = 0; cut < request.size(); ++cut) {
            HttpAdmission outcome = admit(request.substr(0, cut));
            ASSERT_EQ(outcome.status, 0u) << c.file << " cut at " << cut;
            EXPECT_EQ(outcome.detail, 0u);
            EXPECT_EQ(outcome.headEnd, 0u);
        }
    }
}

TEST(HttpHead, RefusesDamagedRealRequests) {
    struct Case {
        const char* name;
        std::string (*damage)(std::string);
        uint32_t status, detail;
    };
    // Turning every CR LF into LF removes the blank line the entry waits for, so the result is
    // incomplete, not 400. A single bare LF leaves that ending in place, and the header is refused
    // with detail 5. These GET requests have no body, so even one byte after the head is refused,
    // and a second request with it. Two Host lines pass, so code that reads Host must be ready for
    // more than one.
    const Case cases[] = {
        {"bare LF line ends never complete",
         [](std::string r) { return replaceAll(r, "\r\n", "\n"); }, 0, 0},
        {"one header ended by a bare LF",
         [](std::string r) { return replaceAll(r, "127.0.0.1:8765\r\n", "127.0.0.1:8765\n"); }, 400, 5},
        {"a bare CR inside a value",
         [](std::string r) { return replaceAll(r, "127.0.0.1:8765\r\n", "127.0.0.1\r:8765\r\n"); }, 400, 5},
        {"obsolete line folding",
         [](std::string r) { return replaceAll(r, "Host: 127.0.0.1:8765\r\n", "Host: 127.0.0.1\r\n :8765\r\n"); },
         400, 5},
        {"folding with a tab",
         [](std::string r) { return replaceAll(r, "Host: 127.0.0.1:8765\r\n", "Host: 127.0.0.1\r\n\t:8765\r\n"); },
         400, 5},
        {"duplicate Host is not interpreted",
         [](std::string r) { return replaceAll(r, "Host: 127.0.0.1:8765\r\n", "Host: a\r\nHost: b\r\n"); }, 1, 0},
        {"stray byte after the request", [](std::string r) { return r + "G"; }, 400, 5},
        {"a second request in the buffer", [](std::string r) { return r + r; }, 400, 5},
        {"Transfer-Encoding added",
         [](std::string r) { return replaceAll(r, "Host:", "Transfer-Encoding: chunked\r\nHost:"); }, 400, 5},
        {"lower-case version", [](std::string r) { return replaceAll(r, "HTTP/1.", "http/1."); }, 400, 4},
        {"space before the colon", [](std::string r) { return replaceAll(r, "Host:", "Host :"); }, 400, 5},
        {"absolute-form target",
         [](std::string r) { return replaceAll(r, " / HTTP", " http://127.0.0.1:8765/ HTTP"); }, 400, 4},
    };
    for (const Case& c : cases) {
        for (const char* file : {"curl_http10.bin", "curl_http11.bin", "chromium.bin"}) {
            SCOPED_TRACE(std::string(c.name) + " in " + file);
            HttpAdmission outcome = admit(c.damage(fixture(file)));
            EXPECT_EQ(outcome.status, c.status);
            EXPECT_EQ(outcome.detail, c.detail);
        }
    }
}

TEST(HttpHead, ContentLengthOfARealPost) {
    const std::string post = fixture("curl_post.bin");
    struct Case {
        const char* name;
        std::string request;
        uint64_t maxBody;
        uint32_t status, detail;
    };
    // Header names ignore case and blanks around the value are dropped, so two equal lengths agree
    // and pass, while 16 and 17 conflict. The number 18446744073709551616 is 2 to the power 64 and
    // fits no 64-bit integer, hence detail 3. One less does fit, but adding the head to it
    // overflows, and that counts as a request over its maximum, 413 with detail 1, even with no
    // limit set.
    const Case cases[] = {
        {"the same length twice",
         replaceAll(post, "Content-Length: 16\r\n", "Content-Length: 16\r\ncontent-length:16 \r\n"), kServerBody, 1,
         0},
        {"two different lengths",
         replaceAll(post, "Content-Length: 16\r\n", "Content-Length: 16\r\nContent-Length: 17\r\n"), kServerBody,
         400, 3},
        {"body one byte short", post.substr(0, post.size() - 1), kServerBody, 0, 0},
        {"body one byte long", post + "}", kServerBody, 400, 5},
        {"body above its maximum", post, 15, 413, 2},
        {"body exactly at its maximum", post, 16, 1, 0},
        {"a length too large for 64 bits",
         replaceAll(post, "Content-Length: 16", "Content-Length: 18446744073709551616"), kNoLimit, 400, 3},
        {"the largest 64-bit length overflows the request size",
         replaceAll(post, "Content-Length: 16", "Content-Length: 18446744073709551615"), kNoLimit, 413, 1},
        {"a signed length", replaceAll(post, "Content-Length: 16", "Content-Length: +16"), kServerBody, 400, 3},
        {"an empty length", replaceAll(post, "Content-Length: 16", "Content-Length: \t"), kServerBody, 400, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpAdmission outcome = admit(c.request, kNoLimit, c.maxBody);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.detail, c.detail);
    }
}

TEST(HttpHead, SizeLimitsComeBeforeEverythingElse) {
    std::string request = fixture("chromium.bin");
    uint64_t n = request.size();
    struct Case {
        const char* name;
        std::string buffer;
        uint64_t maxRequest, maxTarget;
        uint32_t status, detail;
    };
    // The LF case loses one byte per line end, so it stays over n - 40 while the recording has
    // fewer than 40 of them. The missing-body case adds a 21-byte header that declares 100 more: n
    // + 21 bytes are present, within the limit of n + 70, but the full request would take n + 121,
    // so it is refused without waiting. In the last case the target breaks the form rules too, yet
    // its 3 bytes against a maximum of 2 give 414 first.
    const Case cases[] = {
        {"exactly the maximum request size", request, n, kNoLimit, 1, 0},
        {"one byte over the maximum request size", request, n - 1, kNoLimit, 413, 1},
        {"incomplete but already over the maximum", request.substr(0, 100), 99, kNoLimit, 413, 1},
        {"bare LF head grows past the maximum", replaceAll(request, "\r\n", "\n"), n - 40, kNoLimit, 413, 1},
        {"head plus body over the maximum while the body is missing",
         replaceAll(request, "Host:", "Content-Length: 100\r\nHost:"), n + 20 + 50, kNoLimit, 413, 1},
        {"target at the maximum", request, kNoLimit, 1, 1, 0},
        {"target one byte over the maximum", "GET /ab HTTP/1.1\r\n\r\n", kNoLimit, 2, 414, 0},
        {"414 before the target's own rules", "GET ab# HTTP/1.1\r\n\r\n", kNoLimit, 2, 414, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpAdmission outcome = admit(c.buffer, c.maxRequest, kNoLimit, c.maxTarget);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.detail, c.detail);
    }
}

TEST(HttpHead, JudgesRequestLinesAndHeaderLines) {
    struct Case {
        const char* name;
        std::string buffer;
        uint32_t status, detail;
    };
    // With the limits off, nothing is judged until the blank line arrives, which is why GET alone
    // is incomplete. Detail 4 is for the request line, 5 for header lines and surplus bytes, 3 for
    // Content-Length. The first faulty header line decides: a bad length ahead of a malformed line
    // gives 3, not 5. Transfer-Encoding is refused whatever its value, even an empty one. The NUL
    // case counts 16 bytes of request line, 6 of header and 4 of line ends to reach 26.
    const Case cases[] = {
        {"three bytes", "GET", 0, 0},
        {"no blank line yet", "GET / HTTP/1.1\r\n", 0, 0},
        {"no space at all", "GET/HTTP/1.1\r\n\r\n", 400, 4},
        {"only one space", "GET /HTTP/1.1\r\n\r\n", 400, 4},
        {"leading space", " GET / HTTP/1.1\r\n\r\n", 400, 4},
        {"two spaces before the target", "GET  / HTTP/1.1\r\n\r\n", 400, 4},
        {"space inside the target", "GET /a b HTTP/1.1\r\n\r\n", 400, 4},
        {"empty target", "GET  HTTP/1.1\r\n\r\n", 400, 4},
        {"HTTP/2.0", "GET / HTTP/2.0\r\n\r\n", 400, 4},
        {"version with a trailing space", "GET / HTTP/1.1 \r\n\r\n", 400, 4},
        {"method with a non-token byte", "GE(T / HTTP/1.1\r\n\r\n", 400, 4},
        {"method of token punctuation", "M-!#$%&'*+.^_`|~ / HTTP/1.1\r\n\r\n", 1, 0},
        {"asterisk target", "OPTIONS * HTTP/1.1\r\n\r\n", 400, 4},
        {"fragment", "GET /a#b HTTP/1.1\r\n\r\n", 400, 4},
        {"DEL in the target", "GET /a\x7f HTTP/1.1\r\n\r\n", 400, 4},
        {"high bytes in the target", "GET /caf\xc3\xa9 HTTP/1.1\r\n\r\n", 1, 0},
        {"header without a colon", "GET / HTTP/1.1\r\nHost\r\n\r\n", 400, 5},
        {"header with an empty name", "GET / HTTP/1.1\r\n: x\r\n\r\n", 400, 5},
        {"header value with NUL", std::string("GET / HTTP/1.1\r\nX: a\0b\r\n\r\n", 26), 400, 5},
        {"header value with DEL", "GET / HTTP/1.1\r\nX: a\x7f\r\n\r\n", 400, 5},
        {"header value with a tab", "GET / HTTP/1.1\r\nX: a\tb\r\n\r\n", 1, 0},
        {"header with an empty value", "GET / HTTP/1.1\r\nX:\r\n\r\n", 1, 0},
        {"Transfer-Encoding identity", "GET / HTTP/1.1\r\nTransfer-Encoding: identity\r\n\r\n", 400, 5},
        {"TRANSFER-ENCODING in capitals", "GET / HTTP/1.1\r\nTRANSFER-ENCODING:\r\n\r\n", 400, 5},
        {"Content-Length 5x", "POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\n", 400, 3},
        {"bad Content-Length before a malformed line",
         "POST / HTTP/1.1\r\nContent-Length: x\r\nbad\r\n\r\n", 400, 3},
        {"Content-Length 5 with 3 bytes", "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nabc", 0, 0},
        {"Content-Length 5 with 5 bytes", "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nabcde", 1, 0},
        {"Content-Length 5 with 6 bytes", "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nabcdef", 400, 5},
        {"leading zeros in Content-Length", "POST / HTTP/1.1\r\nContent-Length: 005\r\n\r\nabcde", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpAdmission outcome = admit(c.buffer, kNoLimit, kNoLimit, kNoLimit);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.detail, c.detail);
    }
}

TEST(HttpHead, RangesOfTheSmallestRequest) {
    // Counted by hand: GET takes bytes 0 to 2, the target byte 4, the version 6 to 13. The head
    // ends at 14 and its four closing bytes make 18.
    HttpAdmission outcome = admit("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(outcome.status, 1u);
    EXPECT_EQ(outcome.methodLength, 3u);
    EXPECT_EQ(outcome.targetStart, 4u);
    EXPECT_EQ(outcome.targetLength, 1u);
    EXPECT_EQ(outcome.headEnd, 14u);
    EXPECT_EQ(outcome.bufferLength, 18u);
}

TEST(HttpHead, BrokenCallsLeaveTheSlotAlone) {
    // The 8 spare bytes keep a slot placed at storage + 4 inside the array, and alignas(8) makes
    // that address four bytes off an 8-byte boundary. The 0xAB fill shows any write by a refused
    // call.
    alignas(8) unsigned char storage[sizeof(HttpAdmission) + 8];
    std::memset(storage, 0xAB, sizeof storage);
    auto* slot = reinterpret_cast<HttpAdmission*>(storage);
    const std::string request = "GET / HTTP/1.1\r\n\r\n";

    AdmissionResult r = zarn_lib_http_request_admit(nullptr, 5, kNoLimit, kNoLimit, kNoLimit, slot);
    EXPECT_EQ(r.reason, 1u);
    EXPECT_EQ(r.actual, 5u);
    r = zarn_lib_http_request_admit(request.data(), request.size(), kNoLimit, kNoLimit, kNoLimit, nullptr);
    EXPECT_EQ(r.reason, 1u);
    EXPECT_EQ(r.actual, request.size());
    r = zarn_lib_http_request_admit(request.data(), request.size(), kNoLimit, kNoLimit, kNoLimit,
                                    reinterpret_cast<HttpAdmission*>(storage + 4));
    EXPECT_EQ(r.reason, 1u);
    // Only 18 bytes exist here, so the call must be refused for its length of 2 to the power 63
    // before the buffer is read.
    r = zarn_lib_http_request_admit(request.data(), uint64_t{1} << 63, kNoLimit, kNoLimit, kNoLimit, slot);
    EXPECT_EQ(r.reason, 1u);
    // The slot lying inside the buffer it judges.
    r = zarn_lib_http_request_admit(reinterpret_cast<const char*>(storage), sizeof storage, kNoLimit, kNoLimit,
                                    kNoLimit, slot);
    EXPECT_EQ(r.reason, 1u);
    EXPECT_EQ(r.actual, 0u);
    for (unsigned char b : storage) ASSERT_EQ(b, 0xAB);
}

TEST(HttpHead, AdapterRecordsRefusalsAndReturnsThem) {
    struct Case {
        std::string buffer;
        uint32_t status;
        bool recorded;
    };
    // An incomplete request is a normal state of reading, not a refusal, and leaves no record. The
    // fourth buffer is one byte over 131072, and the fifth has a target of 301 bytes against the
    // 256 allowed below.
    const Case cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", 1, false},
        {"GET / HTTP/1.1\r\n", 0, false},
        {"GET / HTTP/2.0\r\n\r\n", 400, true},
        {std::string(kServerRequest + 1, 'a'), 413, true},
        {"GET /" + std::string(300, 'a') + " HTTP/1.1\r\n\r\n", 414, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        BoundaryRejectionReport report{};
        HttpAdmission outcome{};
        {
            BoundaryRejectionScope scope(report);
            outcome = admitHttpRequestHead(c.buffer, kServerRequest, kServerBody, 256);
        }
        EXPECT_EQ(outcome.status, c.status);
        if (!c.recorded) {
            EXPECT_EQ(report.rejected, 0u);
            continue;
        }
        EXPECT_EQ(report.rejected, 1u);
        EXPECT_EQ(report.first.target, 43u);
        // The recorded reason is 10 for each refused status here; which one it was has to be read
        // from actual.
        EXPECT_EQ(report.first.reason, 10u);
        EXPECT_EQ(report.first.length, c.buffer.size());
        EXPECT_EQ(report.first.expected, 0u);
        EXPECT_EQ(report.first.actual, c.status);
    }
}

TEST(HttpHead, AdapterThrowsForABrokenView) {
    BoundaryRejectionReport report{};
    {
        BoundaryRejectionScope scope(report);
        // A null view of length 0 counts as an empty buffer and is accepted without a record. The
        // view below claims 2 to the power 63 bytes over a single character, so it must be refused
        // by length alone; the adapter throws, and that is the one rejection counted.
        std::string_view broken(nullptr, 0);
        EXPECT_NO_THROW(admitHttpRequestHead(broken, kNoLimit, kNoLimit, kNoLimit));
        std::string_view huge("x", uint64_t{1} << 63);
        EXPECT_THROW(admitHttpRequestHead(huge, kNoLimit, kNoLimit, kNoLimit), std::invalid_argument);
    }
    EXPECT_EQ(report.rejected, 1u);
    EXPECT_EQ(report.first.target, 43u);
    EXPECT_EQ(report.first.reason, 1u);
}

}  // namespace
}  // namespace zarn::core
