// Parameter readers, standard answers and the JSON pieces of every answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>

#include "boundary/boundary_rejection.h"
#include "operations/operation_answers.h"
#include "operations/operation_parameters.h"

namespace zarn::core {
namespace {

// The refusal text of a reader, or "" when it accepted.
template <typename Read>
std::string refusalOf(Read&& read) {
    // Just std::invalid_argument counts as a refusal. Another exception type passes through and
    // fails the test, so a reader cannot hide an unexpected error behind the text comparison.
    try {
        read();
        return "";
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
}

TEST(OperationParameters, IntegerForms) {
    // The whole text must be a decimal number with at most a leading minus. Leading zeros do not
    // mean octal, and 2147483648, one above INT32_MAX, is refused rather than wrapped.
    struct Row {
        const char* value;
        bool accepted;
        int32_t expected;
    } rows[] = {
        {"-2147483648", true, INT32_MIN}, {"2147483647", true, INT32_MAX}, {"007", true, 7},
        {"2147483648", false, 0},         {"+5", false, 0},                {" 5", false, 0},
        {"5 ", false, 0},                 {"-", false, 0},                 {"", false, 0},
        {"0x10", false, 0},
    };
    for (const Row& row : rows) {
        OperationParameters parameters{{"singerId", row.value}};
        int32_t value = 0;
        std::string refusal = refusalOf([&] { value = requireIntParameter(parameters, "singerId"); });
        if (row.accepted) {
            EXPECT_EQ(refusal, "") << row.value;
            EXPECT_EQ(value, row.expected) << row.value;
        } else {
            EXPECT_EQ(refusal, "Invalid integer parameter: singerId") << row.value;
        }
    }
    // The fallback stands in for an absent parameter. Where the parameter is required, absence has
    // its own message, different from the one for a malformed value.
    EXPECT_EQ(optionalIntParameter({}, "limit", 100), 100);
    EXPECT_EQ(refusalOf([] { requireIntParameter({}, "singerId"); }), "Missing parameter: singerId");
}

TEST(OperationParameters, NumberFormsRecordTheirRejection) {
    // Wider than the integer form: leading space, plus sign, hexadecimal and exponents are
    // accepted, but trailing text is not. The value must also be finite, which rules out "inf",
    // "nan" and 1e999, which is too large for a double.
    struct Row {
        const char* value;
        bool accepted;
        double expected;
    } rows[] = {
        {" 2.5", true, 2.5}, {"1e3", true, 1000}, {"0x10", true, 16}, {"-0.25", true, -0.25}, {"+1", true, 1},
        {"2.5 ", false, 0},  {"abc", false, 0},   {"inf", false, 0},  {"nan", false, 0},     {"", false, 0},
        {"+-1", false, 0},   {"1e999", false, 0},
    };
    for (const Row& row : rows) {
        OperationParameters parameters{{"value", row.value}};
        // A new report for each row, so that report.first below belongs to this row and not to an
        // earlier refusal.
        BoundaryRejectionReport report;
        double value = 0;
        std::string refusal;
        {
            BoundaryRejectionScope scope(report);
            refusal = refusalOf([&] { value = requireNumberParameter(parameters, "value"); });
        }
        if (row.accepted) {
            EXPECT_EQ(refusal, "") << row.value;
            EXPECT_DOUBLE_EQ(value, row.expected) << row.value;
            EXPECT_EQ(report.rejected, 0u) << row.value;
        } else {
            EXPECT_EQ(refusal, "Invalid number parameter: value") << row.value;
            EXPECT_EQ(report.first.target, 32u) << row.value;
        }
    }
}

TEST(OperationParameters, UnsignedBooleanPathAndTextLimits) {
    EXPECT_EQ(optionalUnsignedParameter({{"n", "18446744073709551615"}}, "n", 0), UINT64_MAX);
    // One above UINT64_MAX, a negative number and an empty text. "-1" must not wrap to the largest
    // value as strtoull would let it, and a parameter that is present but empty is refused instead
    // of taking the default.
    for (const char* bad : {"18446744073709551616", "-1", ""}) {
        BoundaryRejectionReport report;
        BoundaryRejectionScope scope(report);
        EXPECT_EQ(refusalOf([&] { optionalUnsignedParameter({{"n", bad}}, "n", 0); }),
                  "Invalid unsigned integer parameter: n")
            << bad;
        EXPECT_EQ(report.first.target, 1u) << bad;
    }
    EXPECT_TRUE(optionalBoolParameter({{"b", "yes"}}, "b", false));
    EXPECT_TRUE(optionalBoolParameter({}, "b", true));
    // The words are case-sensitive, so "TRUE" is refused, and "on" is not among them. The fallback
    // false must not cover up either refusal.
    for (const char* bad : {"TRUE", "on"}) {
        BoundaryRejectionReport report;
        BoundaryRejectionScope scope(report);
        EXPECT_EQ(refusalOf([&] { optionalBoolParameter({{"b", bad}}, "b", false); }),
                  "Invalid boolean parameter: b");
        EXPECT_EQ(report.first.target, 9u);
    }
    EXPECT_TRUE(optionalPathParameter({}, "p").empty());
    // An empty path counts as absent, unlike an empty unsigned number, which is refused above.
    EXPECT_TRUE(optionalPathParameter({{"p", ""}}, "p").empty());
    // The byte 0xFF cannot occur in UTF-8, so the path is refused rather than repaired, whereas
    // error messages have such bytes replaced.
    EXPECT_EQ(refusalOf([] { optionalPathParameter({{"p", "bad\xff"}}, "p"); }), "Invalid UTF-8 path parameter: p");

    // The limit of 32768 bytes is inclusive: exactly that many pass and one more is refused.
    OperationParameters exact{{"name", std::string(32768, 'a')}};
    EXPECT_EQ(requireTextParameter(exact, "name").size(), 32768u);
    OperationParameters over{{"name", std::string(32769, 'a')}};
    EXPECT_EQ(refusalOf([&] { requireTextParameter(over, "name"); }), "Parameter is too large: name");
    // The integer reader reads text first, so the size refusal comes first.
    OperationParameters overInteger{{"id", std::string(32769, '1')}};
    EXPECT_EQ(refusalOf([&] { requireIntParameter(overInteger, "id"); }), "Parameter is too large: id");
}

TEST(OperationAnswers, BodiesAndFields) {
    struct Row {
        const char* name;
        OperationResult result;
        const char* body;
    };
    // The lambdas are called on the spot because the make functions fill a result passed to them.
    // In the control byte row the literal is split after \x1f, since the following b would be read
    // as another hex digit. In the last row 0xFF and 0xC3 each become one space: 0xC3 needs a
    // continuation byte, and y, which is not one, is kept.
    Row rows[] = {
        {"changed", [] { OperationResult r; makeChangedResult(r, true, "Queue cleared"); return r; }(),
         R"({"status":"ok","changed":true,"message":"Queue cleared"})"},
        {"changed without message", [] { OperationResult r; makeChangedResult(r, false, ""); return r; }(),
         R"({"status":"ok","changed":false})"},
        {"id", [] { OperationResult r; makeIdResult(r, "singerId", 7, "Singer added"); return r; }(),
         R"({"status":"ok","singerId":7,"message":"Singer added"})"},
        {"error", [] { OperationResult r; makeErrorResult(r, 404, "Operation failed"); return r; }(),
         R"({"status":"error","message":"Operation failed"})"},
        {"control byte", [] { OperationResult r; makeErrorResult(r, 400, "a\x1f" "b\n\"\\/"); return r; }(),
         R"({"status":"error","message":"a\u001fb\n\"\\/"})"},
        {"utf-8 kept", [] { OperationResult r; makeErrorResult(r, 400, "caf\xc3\xa9"); return r; }(),
         "{\"status\":\"error\",\"message\":\"caf\xc3\xa9\"}"},
        {"broken utf-8 repaired", [] { OperationResult r; makeErrorResult(r, 400, "x\xff\xc3y"); return r; }(),
         R"({"status":"error","message":"x  y"})"},
    };
    for (const Row& row : rows) {
        // The comparison is by exact text, so key order and the absence of spaces are fixed too.
        // The parser check beside it confirms independently that the expected text is valid JSON.
        EXPECT_EQ(row.result.json, row.body) << row.name;
        EXPECT_TRUE(nlohmann::json::accept(row.result.json)) << row.name;
    }
    // Fields hold plain text beside the JSON body, so the boolean is "true" and the id is "7".
    EXPECT_EQ(rows[0].result.fields.at("changed"), "true");
    EXPECT_EQ(rows[1].result.fields.count("message"), 0u);
    EXPECT_EQ(rows[2].result.fields.at("singerId"), "7");
    EXPECT_EQ(rows[3].result.statusCode, 404);
    EXPECT_EQ(rows[3].result.status, "error");
    // An error keeps its message field even when empty, whereas a changed result without a message
    // leaves the field out.
    OperationResult emptyError;
    makeErrorResult(emptyError, 400, "");
    EXPECT_EQ(emptyError.fields.at("message"), "");
}

TEST(OperationAnswers, PartnersAndNumbers) {
    // An entry without partners writes nothing at all, not an empty array, so the key is missing
    // from the surrounding object.
    QueueEntry entry;
    std::ostringstream none;
    writePartnersJson(none, entry);
    EXPECT_EQ(none.str(), "");
    // Slots with id 0 are empty and skipped. The guest in the third slot has id -1 and is still
    // written, with the quotes in the name escaped. The output begins with a comma because it
    // continues an object that already has members.
    entry.partnerIds = {0, 0, -1, 0};
    entry.partnerNames = {"", "", "Guest \"G\"", ""};
    std::ostringstream one;
    writePartnersJson(one, entry);
    EXPECT_EQ(one.str(), R"(,"partners":[{"singerId":-1,"singer":"Guest \"G\""}])");

    struct Row {
        double value;
        const char* text;
    } rows[] = {{0.75, "0.75"}, {100, "100"}, {1, "1"}, {1734567890.25, "1.73457e+09"}, {104857600, "1.04858e+08"},
                {0.0001, "0.0001"}, {0.00001, "1e-05"}};
    for (const Row& row : rows) {
        std::ostringstream out;
        writeGeneralNumber(out, row.value);
        EXPECT_EQ(out.str(), row.text) << row.value;
    }
    EXPECT_STREQ(playbackStatusName(2), "paused");
    // A status number outside the known ones gives a fixed word, so the answer still has a
    // printable status.
    EXPECT_STREQ(playbackStatusName(7), "unknown");
}

}  // namespace
}  // namespace zarn::core
