/*
 * Checks JSON string escaping against a table of inputs and expected outputs, each run inside a
 * rejection scope whose report must stay at zero.
 */
#include <gtest/gtest.h>

#include <string>

#include "admission/json_escape.h"

namespace zarn::core {
namespace {

TEST(JsonEscape, EscapesByteByByte) {
    struct Case {
        const char* name;
        std::string text, escaped;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"control byte 01", "\x01", "\\u0001"},
        {"DEL and solidus unchanged", "\x7F/", "\x7F/"},
        {"quote and backslash", "a\"b\\", "a\\\"b\\\\"},
        {"short escapes", "\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
        {"UTF-8 copied", "Zo\xC3\xAB", "Zo\xC3\xAB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new report for each case keeps one case's count out of the next.
        BoundaryRejectionReport report;
        BoundaryRejectionScope scope(report);
        EXPECT_EQ(escapeJsonString(c.text), c.escaped);
        EXPECT_EQ(report.rejected, 0u);
    }
}

}  // namespace
}  // namespace zarn::core
