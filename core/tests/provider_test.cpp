/*
 * Checks the provider catalogue and the two operations built on it: bringing a code into its
 * standard form, and taking a bracketed code off the start or end of a title. The C++ wrappers
 * answer with empty strings when they refuse an input and record the reason in the
 * BoundaryRejectionReport of the surrounding scope. The C entries return that reason directly and
 * write their results through caller-owned slots. An input that merely holds no code is a normal
 * answer and records nothing.
 */
#include "provider/provider_code.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "boundary/boundary_rejection.h"
#include "provider/ruzazid_provider_catalog.h"
#include "providers/provider_catalog.h"
#include "zarn/provider.h"

namespace zarn::core {
namespace {

// Fixed positions are checked as well as the size, so moving a row fails here even when no
// provider is added or removed.
TEST(ProviderCatalog, RowsKeepTheirOrderAndUniqueUpperCaseCodes) {
    ASSERT_EQ(ruzazidProviderCatalog.size(), 37u);
    EXPECT_EQ(ruzazidProviderCatalog.front().code, "SC");
    EXPECT_EQ(ruzazidProviderCatalog.front().name, "Sound Choice");
    EXPECT_EQ(ruzazidProviderCatalog[9].name, "Party Tyme / Sybersound");
    EXPECT_EQ(ruzazidProviderCatalog[31].code, ruzazidProviderCatalog[31].name);  // DAM
    EXPECT_EQ(ruzazidProviderCatalog.back().code, "BKD");
    std::set<std::string_view> codes;
    for (const RuzazidProvider& p : ruzazidProviderCatalog) {
        // insert reports false when the code is already in the set, which is how a duplicate shows
        // up.
        EXPECT_TRUE(codes.insert(p.code).second) << p.code;
        EXPECT_GE(p.code.size(), 1u);
        EXPECT_LE(p.code.size(), 3u);
        for (char c : p.code) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << p.code;
    }
    EXPECT_EQ(ruzazidProviderName("KCD"), "Ruzazid Cloud / Digitrax");
    // The lookup is case-sensitive and gives an empty name for a miss, so text typed by a user has
    // to go through normalizeProviderCode first.
    EXPECT_EQ(ruzazidProviderName("kcd"), "");
    EXPECT_EQ(ruzazidProviderName(""), "");
    EXPECT_EQ(ruzazidProviderName("XYZ"), "");
}

// The tag library ships the same providers in its own catalogue document:
// a code the core names must be one the bracket rule of the tag library knows.
TEST(ProviderCatalog, MatchesTheTagLibraryCatalogueRowForRow) {
    const auto& entries = tagsmith::providers::catalog()["providers"];
    // Must stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(entries.size(), ruzazidProviderCatalog.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i]["code"], std::string(ruzazidProviderCatalog[i].code)) << i;
        EXPECT_EQ(entries[i]["name"], std::string(ruzazidProviderCatalog[i].name)) << i;
    }
}

// Valid forms are one to three ASCII letters or digits after trimming, returned in upper case.
// Trimming covers Unicode white space such as U+00A0 and U+3000, but not the zero width space,
// which stays and makes the code invalid.
TEST(ProviderCode, NormalizesTheCodeForm) {
    struct Case {
        const char* name;
        std::string input, code;
    };
    const Case cases[] = {
        {"spaces around lower case", "  sc ", "SC"},
        {"digits", "7", "7"},
        {"three mixed", "aB1", "AB1"},
        {"no-break space and ideographic space trimmed", "\xC2\xA0" "dk\xE3\x80\x80", "DK"},
        {"tab and line feed trimmed", "\tSF\n", "SF"},
        {"inner space", "S C", ""},
        {"four letters", "ABCD", ""},
        {"empty", "", ""},
        {"accented letter", "\xC3\x89", ""},
        {"punctuation", "S-C", ""},
        {"zero width space is not white space", "\xE2\x80\x8BSC", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundaryRejectionReport report{};
        std::string code;
        {
            // The scope directs refusals into report while it lives; the inner braces end it
            // before the report is read.
            BoundaryRejectionScope scope(report);
            code = normalizeProviderCode(c.input);
        }
        EXPECT_EQ(code, c.code);
        // A badly formed code gives "" without being counted, so an empty answer alone does not
        // mean a refusal.
        EXPECT_EQ(report.rejected, 0u);
    }
}

// Runs every title through the wrapper and the C entry and expects the same split. A bracket is
// taken when it is at one end of the trimmed text, holds a known code without inner spaces, is the
// only pair, and leaves some title behind; otherwise the text is just trimmed.
TEST(ProviderCode, ResolvesBracketedCodes) {
    struct Case {
        const char* name;
        std::string input, remainder, code;
        // Byte position of the remainder in the untrimmed input. "[SF] Artist - Title" gives 5:
        // four bytes of bracket and a space. With no-break spaces around "[KV]" it is 2 + 4 + 2 =
        // 8, since each takes two bytes in UTF-8.
        uint64_t offset;
    };
    const Case cases[] = {
        {"trailing lower case", "Artist - Title [sc]", "Artist - Title", "SC", 0},
        {"leading", "[SF] Artist - Title", "Artist - Title", "SF", 5},
        {"spaces outside counted from the untrimmed input", "  Title [PHM]  ", "Title", "PHM", 2},
        {"only the bracket", "[SC]", "[SC]", "", 0},
        {"bracket in the middle", "Artist [SC] Title", "Artist [SC] Title", "", 0},
        {"two opening brackets", "[SC] [X]", "[SC] [X]", "", 0},
        {"white space inside", "Title [ SC]", "Title [ SC]", "", 0},
        {"white space inside at the end", "Title [SC ]", "Title [SC ]", "", 0},
        {"not in the catalogue", "Title [XYZ]", "Title [XYZ]", "", 0},
        {"closing bracket first", "Title ]SC[", "Title ]SC[", "", 0},
        {"two closing brackets", "Title [SC]]", "Title [SC]]", "", 0},
        {"empty brackets", "Title []", "Title []", "", 0},
        {"four letters", "Title [ABCD]", "Title [ABCD]", "", 0},
        {"no brackets, trimmed", " Plain Title\t", "Plain Title", "", 1},
        {"empty", "", "", "", 0},
        {"last catalogue row", "Song [bkd]", "Song", "BKD", 0},
        {"no-break spaces around", "\xC2\xA0[KV]\xC2\xA0Song", "Song", "KV", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundaryRejectionReport report{};
        RuzazidProviderMatch match;
        {
            BoundaryRejectionScope scope(report);
            match = resolveRuzazidProvider(c.input);
        }
        EXPECT_EQ(match.remainder, c.remainder);
        EXPECT_EQ(match.code, c.code);
        EXPECT_EQ(report.rejected, 0u);
        // Starting at 99, a value no case expects, reveals a slot that the call left unwritten.
        uint64_t offset = 99, length = 99, codeLength = 99;
        char code[3];
        // The C entry gets its catalogue from the caller, so this short list needs just the codes
        // that the cases expect to match.
        ZarnByteView codes[] = {{"SC", 2}, {"SF", 2}, {"PHM", 3}, {"BKD", 3}, {"KV", 2}};
        ASSERT_EQ(zarn_lib_provider_resolve(c.input.data(), c.input.size(), codes, 5, &offset, &length, code, 3,
                                            &codeLength)
                      .reason,
                  0u);
        EXPECT_EQ(offset, c.offset);
        // The remainder is a slice of the input, so a position and a length describe it without a
        // text buffer.
        EXPECT_EQ(length, c.remainder.size());
    }
}

TEST(ProviderCode, RefusalsAreRecordedAndAnswerEmpty) {
    // One byte over the limit of 32768; the expectation after the loop covers the limit itself.
    const std::string tooLong(32769, 'a');
    const std::string notUtf8 = "Title \xFF [SC]";
    struct Case {
        const char* name;
        std::string input;
        uint32_t reason;
        uint64_t expected, actual;
    };
    const Case cases[] = {
        {"32769 bytes", tooLong, 6, 32768, 32769},
        {"not UTF-8", notUtf8, 10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundaryRejectionReport report{};
        std::string code;
        // Filled beforehand, so the empty fields checked below prove that the refusal replaced the
        // old content.
        RuzazidProviderMatch match{"x", "y"};
        {
            BoundaryRejectionScope scope(report);
            code = normalizeProviderCode(c.input);
            match = resolveRuzazidProvider(c.input);
        }
        EXPECT_EQ(code, "");
        EXPECT_EQ(match.remainder, "");
        EXPECT_EQ(match.code, "");
        // Two calls, two refusals: normalizing is recorded under target 40 and resolving under 41.
        // byTarget counts from zero, hence the minus one. first keeps the earlier of the two, so
        // swapping the calls above would change its target.
        EXPECT_EQ(report.rejected, 2u);
        EXPECT_EQ(report.byTarget[40 - 1], 1u);
        EXPECT_EQ(report.byTarget[41 - 1], 1u);
        EXPECT_EQ(report.first.target, 40u);
        EXPECT_EQ(report.first.reason, c.reason);
        EXPECT_EQ(report.first.expected, c.expected);
        EXPECT_EQ(report.first.actual, c.actual);
        EXPECT_EQ(report.first.length, c.input.size());
    }
    EXPECT_EQ(normalizeProviderCode(std::string(32768, ' ')), "");  // at the limit: no refusal
}

TEST(ProviderCode, EntriesCheckTheirArguments) {
    uint64_t offset = 0, length = 0, codeLength = 0;
    char code[3];
    ZarnByteView codes[] = {{"SC", 2}};
    // The second entry is not UTF-8. The case looks for "XY", which "SC" does not match, so the
    // comparison goes on to the broken entry and reports reason 10.
    ZarnByteView badCodes[] = {{"SC", 2}, {"\xFF", 1}};
    ZarnByteView nullCode[] = {{nullptr, 2}};
    struct Case {
        const char* name;
        // The calls run while the table is being built, in row order, and share the same output
        // slots. Only the returned result is kept, so slot contents cannot be checked per row.
        AdmissionResult result;
        uint32_t reason;
        // For a buffer that is too small these give the size needed and the size offered: "abc"
        // into 2 bytes gives 3 and 2. For a null text they give 0 and the claimed length.
        uint64_t expected, actual;
    };
    const Case cases[] = {
        {"normalize: null text", zarn_lib_provider_code_normalize(nullptr, 2, code, 3, &codeLength), 1, 0, 2},
        {"normalize: missing length slot", zarn_lib_provider_code_normalize("sc", 2, code, 3, nullptr), 1, 0, 0},
        {"normalize: small buffer", zarn_lib_provider_code_normalize("abc", 3, code, 2, &codeLength), 8, 3, 2},
        {"normalize: null buffer", zarn_lib_provider_code_normalize("abc", 3, nullptr, 3, &codeLength), 1, 0, 0},
        {"resolve: missing slot", zarn_lib_provider_resolve("a [SC]", 6, codes, 1, nullptr, &length, code, 3,
                                                            &codeLength), 1, 0, 0},
        {"resolve: 1025 codes", zarn_lib_provider_resolve("a [SC]", 6, codes, 1025, &offset, &length, code, 3,
                                                          &codeLength), 1, 0, 0},
        {"resolve: null codes", zarn_lib_provider_resolve("a [SC]", 6, nullptr, 1, &offset, &length, code, 3,
                                                          &codeLength), 1, 0, 0},
        {"resolve: bad catalogue entry", zarn_lib_provider_resolve("a [XY]", 6, badCodes, 2, &offset, &length,
                                                                   code, 3, &codeLength), 10, 0, 0},
        {"resolve: null catalogue entry", zarn_lib_provider_resolve("a [XY]", 6, nullCode, 1, &offset, &length,
                                                                    code, 3, &codeLength), 1, 0, 2},
        {"resolve: small buffer", zarn_lib_provider_resolve("a [SC]", 6, codes, 1, &offset, &length, code, 1,
                                                            &codeLength), 8, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.reason, c.reason);
        EXPECT_EQ(c.result.expected, c.expected);
        EXPECT_EQ(c.result.actual, c.actual);
    }
    // A broken catalogue entry matters only once a bracketed candidate is compared.
    EXPECT_EQ(zarn_lib_provider_resolve("plain", 5, badCodes, 2, &offset, &length, code, 3, &codeLength).reason, 0u);
    // No code to write: no buffer needed.
    EXPECT_EQ(zarn_lib_provider_code_normalize("S C", 3, nullptr, 0, &codeLength).reason, 0u);
    // Success with length 0 is how the entry says that the text holds no code.
    EXPECT_EQ(codeLength, 0u);
}

}  // namespace
}  // namespace zarn::core
