// The GCF export entry over the tag library's structured conversion.
#include "zarn/structured_export.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "request/structured_input.h"

namespace zarn::core {
namespace {

// Filled by receive through the context pointer. The count is kept beside the text because an
// empty text alone could not tell an empty delivery from no call.
struct Received {
    int calls = 0;
    std::string text;
};

void receive(const uint8_t* text, uint64_t length, void* context) {
    auto& received = *static_cast<Received*>(context);
    ++received.calls;
    // Copies by length while the callback runs, so the test keeps its own text and a NUL byte
    // would not cut it short.
    received.text.assign(reinterpret_cast<const char*>(text), length);
}

// The GCF text, or none when the entry answered false; the callback must
// have run exactly when the entry said so.
std::optional<std::string> toGcf(const std::string& input) {
    Received received;
    const bool ok = zarn_lib_structured_to_gcf(reinterpret_cast<const uint8_t*>(input.data()), input.size(),
                                               receive, &received);
    // EXPECT rather than ASSERT, since an ASSERT needs a function returning void.
    EXPECT_EQ(received.calls, ok ? 1 : 0);
    if (!ok) return std::nullopt;
    return received.text;
}

// Reads GCF and JSON alike, so the round-trip test compares the two as values and spelling does
// not matter. A failed decode is recorded before the default Value is returned, so two failures
// comparing equal cannot hide it.
tagsmith::structured::Value decoded(const std::string& text) {
    auto value = tagsmith::request::decodeStructuredInput(text, tagsmith::request::kStructuredLimit);
    EXPECT_TRUE(value.ok()) << value.error();
    return value.ok() ? *value : tagsmith::structured::Value();
}

TEST(StructuredToGcf, MissingArgumentsCallNothing) {
    Received received;
    // The digit is a JSON document by itself, so each call below is wrong in just one argument.
    const uint8_t byte = '5';
    EXPECT_FALSE(zarn_lib_structured_to_gcf(nullptr, 1, receive, &received));
    EXPECT_FALSE(zarn_lib_structured_to_gcf(&byte, 0, receive, &received));
    EXPECT_FALSE(zarn_lib_structured_to_gcf(&byte, 1, nullptr, &received));
    EXPECT_EQ(received.calls, 0);
}

TEST(StructuredToGcf, WritesGcfThatReadsBackToTheSameDocument) {
    const std::string report =
        R"({"event":"Friday","singers":[{"name":"Ana","songs":3},{"name":"Bo | \"B\"","songs":1}],)"
        R"("notes":"line one\nline two","ratio":0.25,"empty":[],"none":null})";
    auto gcf = toGcf(report);
    ASSERT_TRUE(gcf);
    // Searching backwards from position 0 can match only there, which makes this a prefix test.
    EXPECT_EQ(gcf->rfind("GCF", 0), 0u) << *gcf;
    EXPECT_EQ(decoded(*gcf), decoded(report));
    // A complete generic snapshot converts to itself.
    EXPECT_EQ(toGcf(*gcf), gcf);
}

TEST(StructuredToGcf, RefusesWhatCannotBeAnExactGcfDocument) {
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"syntax error", "{\"a\":"},
        {"not UTF-8", "{\"a\":\"\xff\"}"},
        {"delta snapshot", "GCF profile=generic delta=true\na=1\n"},
        {"snapshot without the generic profile", "GCF version=3\na=1\n"},
        // GCF would read the double back as an integer.
        {"integral double", "{\"gain\":1.0}"},
        {"unsigned beyond the signed range", "[18446744073709551615]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(toGcf(c.input));
    }
}

TEST(StructuredToGcf, ReadsUpTo64MiBAndNotOneByteMore) {
    constexpr size_t kLimit = 67108864;
    // Trailing spaces keep the seven-byte JSON document valid, so size alone decides: 67108864
    // bytes pass and 67108865 are refused.
    std::string input = "{\"a\":1}";
    input.resize(kLimit, ' ');
    EXPECT_TRUE(toGcf(input));
    input.push_back(' ');
    EXPECT_FALSE(toGcf(input));
}

}  // namespace
}  // namespace zarn::core
