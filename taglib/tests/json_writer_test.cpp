// Our compact JSON writer against the JSON library's own compact dump: the
// same bytes for every kind of value, escapes and invalid text included.
#include <gtest/gtest.h>

#include <string>

#include "structured/json_writer.h"

namespace {

using tagsmith::structured::Value;
namespace structured = tagsmith::structured;

TEST(JsonWriter, WritesWhatTheLibraryDumps) {
    std::string controls;
    // Adds the 32 control characters, NUL included, which JSON does not allow raw inside a string;
    // push_back keeps the NUL where a literal would end at it.
    for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
    struct Case {
        const char* name;
        Value value;
    } cases[] = {
        {"scalars", Value::array({nullptr, true, false, 0, -1, 18446744073709551615ull, -9223372036854775807ll - 1})},
        {"doubles", Value::array({0.1, -0.0, 1e300, 5e-324, 3.0, std::numeric_limits<double>::infinity()})},
        {"escapes", Value::array({controls, "quote \" back \\ slash / del \x7f", "é ♪ 𝄞"})},
        {"nesting", Value::object({{"b", Value::array({Value::object(), Value::array()})}, {"a\n", Value::object({{"x", 1}})}})},
        {"long text", std::string(100000, 'A') + "\"" + std::string(10, 'B')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(structured::compactJson(c.value), c.value.dump(-1, ' ', false, Value::error_handler_t::strict)) << c.name;
        // With valid text there is nothing to replace, so this mode has to give the library's
        // bytes as well.
        EXPECT_EQ(structured::compactJson(c.value, structured::InvalidUtf8::Replace),
                  c.value.dump(-1, ' ', false, Value::error_handler_t::replace))
            << c.name;
    }
}

TEST(JsonWriter, InvalidTextIsReplacedOrRefused) {
    // FF can never occur in UTF-8, and C3 opens a two-byte sequence that the bracket after it does
    // not continue, so the text holds two different kinds of error between valid letters.
    Value bad = Value::object({{"k", std::string("a\xff\xc3(b")}});
    EXPECT_EQ(structured::compactJson(bad, structured::InvalidUtf8::Replace),
              bad.dump(-1, ' ', false, Value::error_handler_t::replace));
    // Without the second argument the writer is strict and throws.
    EXPECT_THROW(structured::compactJson(bad), std::exception);
    // Object keys are checked just as values are.
    EXPECT_THROW(structured::compactJson(Value::object({{std::string("\xff"), 1}})), std::exception);
}

}  // namespace
