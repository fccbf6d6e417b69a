/*
 * Table-driven checks of provider codes: normalising a text to a code, looking a code up in the
 * catalogue, and splitting a bracketed code off a title. The three differ in strictness, which the
 * tables pin down: a well-formed code need not be a known one.
 */
#include "providers/provider_codes.h"

#include <gtest/gtest.h>

#include "provider/ruzazid_provider_catalog.h"

namespace zarn::indexer::providers {
namespace {

TEST(ProviderCodesTest, NormalizesCodesOnTheirFormAlone) {
    struct Case {
        std::string text;
        std::optional<std::string> code;
    };
    // "ZZ" passes on form alone, though the bracket test below shows it is not treated as a
    // catalogue code.
    const Case cases[] = {
        {"  sc ", "SC"}, {"a1", "A1"}, {"ZZ", "ZZ"}, {"", std::nullopt}, {"   ", std::nullopt},
        {"ABCD", std::nullopt}, {"S-C", std::nullopt}, {"\xC3\xA9t", std::nullopt}, {"\xFF", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(normalize_code(c.text), c.code) << c.text;
}

TEST(ProviderCodesTest, KnowsExactlyTheCatalogueCodes) {
    for (const auto& provider : core::ruzazidProviderCatalog) EXPECT_TRUE(is_known_code(provider.code));
    // Lookup does not normalise, so lower case is unknown here.
    EXPECT_FALSE(is_known_code("sc"));
    EXPECT_FALSE(is_known_code("XYZ"));
    EXPECT_FALSE(is_known_code(""));
}

TEST(ProviderCodesTest, FindsABracketedCatalogueCodeAtEitherEnd) {
    struct Case {
        std::string text;
        std::string rest;
        std::optional<std::string> code;
    };
    // Only one code at an outer end is taken. A text with nothing besides the code, or with two
    // codes at its end, keeps its brackets.
    const Case cases[] = {
        {"  Title [sc]  ", "Title", "SC"},
        {"[SC]Title", "Title", "SC"},
        {"[dk] Artist - Title", "Artist - Title", "DK"},
        {"[SC]", "[SC]", std::nullopt},
        {"Title ]SC[", "Title ]SC[", std::nullopt},
        {"Title [ZZ]", "Title [ZZ]", std::nullopt},
        {"Title [ SC]", "Title [ SC]", std::nullopt},
        {"Artist [SC] - Title", "Artist [SC] - Title", std::nullopt},
        {"Title [SC] [DK]", "Title [SC] [DK]", std::nullopt},
        {" plain ", "plain", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Case& c : cases) {
        // The rest is trimmed even when no code is found, as " plain " shows.
        const auto [rest, code] = code_from_brackets(c.text);
        EXPECT_EQ(rest, c.rest) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
    }
}

}  // namespace
}  // namespace zarn::indexer::providers
