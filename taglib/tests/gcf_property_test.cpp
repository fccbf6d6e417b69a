// Random documents: GCF must read back to the value that was written, and
// the hand-written scalar patterns must agree with the regular expressions
// they stand for.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "gcf/gcf_reader.h"
#include "gcf/gcf_writer.h"
#include "gcf/scalar_text.h"
#include "structured/json_reader.h"
#include "structured/json_writer.h"
#include "structured/structured_output.h"
#include "structured/value_equality.h"

namespace {

using tagsmith::structured::compactJson;
using tagsmith::structured::sameValue;
using tagsmith::structured::Value;

// Pieces that exercise every quoting rule of the format.
const char* const kPieces[] = {"a",  "Z",  "_",   " ",   ",",  "|",    "\"",     "\\",     "[",      "]",
                               ":",  "#",  ".",   "@",   "-",  "+",    "~",      "^",      "{",      "}",
                               "=",  "0",  "7",   "e",   "E",  "\n",   "\t",     "\x01",   "\x7f",   "\xc3\xa9",
                               ">",  "key", "true", "false", "12", "1e5", "\xc2\xa0", "\xe2\x80\xa8", "\xef\xbb\xbf",
                               "\xf0\x9f\x8e\xa4", "\xc2\x85", "[2]:", "^{", "null", "## ", "@0 ", "\r"};

// Draws random documents from one engine. A fixed seed repeats the same sequence with the same
// standard library, but an added, removed or reordered draw changes the documents that follow.
class Generator {
public:
    // With integralDoubles false no whole-number double is made, since 100.0 is written as 100 and
    // reads back as an integer.
    explicit Generator(uint64_t seed, bool integralDoubles) : rng_(seed), integralDoubles_(integralDoubles) {}

    Value document() { return value(0); }

private:
    // Gives a number from 0 to n - 1. n must be at least 1: for 0 the upper bound wraps to the
    // largest size_t.
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

    // Joins whole pieces, each valid UTF-8, so the result is valid too; zero pieces give the empty
    // string.
    std::string text(size_t maxPieces) {
        std::string out;
        size_t count = below(maxPieces + 1);
        for (size_t i = 0; i < count; ++i) out += kPieces[below(std::size(kPieces))];
        return out;
    }

    std::string name() {
        // A small pool of names makes rows share columns, so tables appear.
        static const char* const pool[] = {"a", "b", "c", "key", "_key", "x y", "n>1", "9", ""};
        return below(4) == 0 ? text(3) : pool[below(std::size(pool))];
    }

    // Cases 0 to 5 take one draw in eight each, and strings take the remaining two.
    Value scalar() {
        switch (below(8)) {
        case 0: return Value(nullptr);
        case 1: return Value(below(2) == 0);
        case 2: return Value(static_cast<int64_t>(rng_()));
        case 3: return Value(static_cast<int64_t>(below(20)) - 10);
        case 4: {
            double d;
            // Draws again for infinities and NaN, which JSON cannot express, and, with the flag
            // off, for whole numbers. Each finite double of magnitude 2^52 or more is whole, so
            // repeats are common.
            do {
                uint64_t bits = rng_();
                std::memcpy(&d, &bits, sizeof d);
            } while (!std::isfinite(d) || (!integralDoubles_ && d == std::floor(d)));
            return Value(d);
        }
        case 5: {
            // Eighths from -125 to 124.875, which binary doubles hold exactly. With the flag off a
            // whole number moves by a half: 3 becomes 3.5.
            double d = (static_cast<double>(below(2000)) - 1000) / 8;
            if (!integralDoubles_ && d == std::floor(d)) d += 0.5;
            return Value(d);
        }
        default: return Value(text(5));
        }
    }

    Value object(int depth, bool scalarsOnly) {
        Value out = Value::object();
        size_t count = below(5);
        for (size_t i = 0; i < count; ++i) {
            std::string key = name();
            // A repeated name is skipped, so an object may have fewer members than count.
            if (out.contains(key)) continue;
            out[key] = scalarsOnly ? scalar() : value(depth + 1);
        }
        return out;
    }

    Value value(int depth) {
        // Ends the recursion: containers pass a larger depth to their children, so nesting stays
        // far below the reader's cap of 128 levels.
        if (depth > 5) return scalar();
        switch (below(10)) {
        case 0:
        case 1:
        case 2: return scalar();
        case 3: {
            Value array = Value::array();
            for (size_t i = below(5); i > 0; --i) array.push_back(scalar());
            return array;
        }
        case 4: {
            Value array = Value::array();
            for (size_t i = below(6); i > 0; --i) array.push_back(value(depth + 1));
            return array;
        }
        case 5:
        case 6: {
            // Rows that share columns: tables, constant columns, inline schemas.
            Value array = Value::array();
            // Drawn once for the whole array, so either its rows hold scalars only or each of them
            // may hold nested values.
            bool scalarsOnly = below(2) == 0;
            for (size_t i = below(6) + 1; i > 0; --i) array.push_back(object(depth + 1, scalarsOnly));
            return array;
        }
        case 7: {
            // Objects of objects: keyed maps.
            Value out = Value::object();
            // The last character is i, a single digit from 1 to 4, so the names cannot collide
            // even when the random text is empty.
            for (size_t i = below(4) + 1; i > 0; --i) out[text(2) + std::to_string(i)] = object(depth + 1, below(2) == 0);
            return out;
        }
        default: return object(depth, false);
        }
    }

    std::mt19937_64 rng_;
    bool integralDoubles_;
};

TEST(GcfProperty, RandomDocumentsReadBackEqual) {
    Generator generator(20261221, false);
    // Counts of documents whose text shows a form, at most one per document. Without them a
    // changed generator could leave the table forms untried while the test still passes.
    int inlineObjects = 0, keyedMaps = 0, attachments = 0, shortForms = 0;
    for (int i = 0; i < 3000; ++i) {
        Value value = generator.document();
        auto gcf = tagsmith::gcf::GcfWriter::write(value);
        ASSERT_TRUE(gcf.ok()) << gcf.error();
        inlineObjects += gcf->find(" ^{") != std::string::npos || gcf->find("|^{") != std::string::npos;
        keyedMaps += gcf->find(":]{") != std::string::npos;
        attachments += gcf->find("\n.") != std::string::npos;
        // Looks for a count without column names followed by a line four spaces in, as in .n [2]
        // with its rows below.
        shortForms += gcf->find("]\n    ") != std::string::npos;
        auto back = tagsmith::gcf::GcfReader::read(*gcf);
        ASSERT_TRUE(back.ok()) << back.error() << "\n" << compactJson(value) << "\n" << *gcf;
        ASSERT_TRUE(sameValue(*back, value)) << compactJson(value) << "\n" << *gcf << "\n" << compactJson(*back);
        // The JSON text reads back too, so conversion in both directions is lossless.
        auto json = tagsmith::structured::JsonReader::read(compactJson(value));
        ASSERT_TRUE(json.ok() && sameValue(*json, value)) << compactJson(value);
    }
    // The documents reached the table forms, not just members and lists.
    EXPECT_GT(inlineObjects, 10);
    EXPECT_GT(keyedMaps, 10);
    EXPECT_GT(attachments, 10);
    EXPECT_GT(shortForms, 10);
}

// With integral doubles GCF may not round-trip; auto must then give JSON,
// and whatever it gives decodes to the same value.
TEST(GcfProperty, AutoAlwaysGivesAnEqualDocument) {
    Generator generator(17, true);
    for (int i = 0; i < 2000; ++i) {
        Value value = generator.document();
        auto out = tagsmith::structured::encodeStructuredOutput(value, 2);
        ASSERT_TRUE(out.ok()) << out.error();
        // No JSON text starts with G, so the first three characters tell which reader to use.
        auto back = out->rfind("GCF", 0) == 0 ? tagsmith::gcf::GcfReader::read(*out)
                                              : tagsmith::structured::JsonReader::read(*out);
        ASSERT_TRUE(back.ok() && sameValue(*back, value)) << compactJson(value) << "\n" << *out;
        // Whichever form is chosen, it must not be longer than the compact JSON.
        EXPECT_LE(out->size(), compactJson(value).size());
    }
}

TEST(GcfScalarPatterns, AgreeWithTheirRegularExpressions) {
    const RE2 number("^-?(?:0|[1-9][0-9]*)(?:\\.[0-9]+)?(?:[eE][+-]?[0-9]+)?$");
    // Finds text that resembles a number though the pattern above may refuse it, such as 007, +1
    // or .5; -1 matches both.
    const RE2 numeric("^[+-]\\.?[0-9]|^\\.[0-9]|^0[0-9]");
    // Not anchored, so the brackets may stand anywhere: x[2]: y matches, x[2] y does not.
    const RE2 countColon("\\[[^\\]]*\\]\\s*:");
    const RE2 identifier("^[a-zA-Z_][a-zA-Z0-9_]*$");
    const char alphabet[] = "0123456789-+.eE[]: \t\naZ_x";
    std::mt19937_64 rng(5);
    for (int i = 0; i < 200000; ++i) {
        std::string s;
        // Zero to seven characters, so the empty string is tried too; the - 1 leaves out the
        // array's terminating null character.
        for (size_t n = rng() % 8; n > 0; --n) s += alphabet[rng() % (sizeof alphabet - 1)];
        ASSERT_EQ(tagsmith::gcf::matchesNumber(s), RE2::PartialMatch(s, number)) << s;
        ASSERT_EQ(tagsmith::gcf::looksNumeric(s), RE2::PartialMatch(s, numeric)) << s;
        ASSERT_EQ(tagsmith::gcf::containsCountColon(s), RE2::PartialMatch(s, countColon)) << s;
        ASSERT_EQ(tagsmith::gcf::isBareIdentifier(s), RE2::PartialMatch(s, identifier)) << s;
    }
}

}  // namespace
