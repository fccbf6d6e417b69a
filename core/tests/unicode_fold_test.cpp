/*
 * Checks case folding and canonical decomposition from small hand-written cases up to digests over
 * whole code point ranges, then the tables behind them and the readers of their text form. utf8
 * builds input from code points, and expectFolds compares as hex so that marks and raw bytes can
 * be read in a failure. The expected folds follow one path: decompose, order the marks within
 * their run, then fold case. The last tests hash decompositions against a fixture and check that a
 * text and its decomposition fold alike.
 */
#include "unicode_fold/unicode_fold.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "text/utf8.h"
#include "unicode_fold/pinned_table_text.h"
#include "unicode_fold/pinned_tables.h"

namespace zarn::core {
namespace {

// Encodes each code point by its range: 1F600 gives F0 9F 98 80, the lead carrying the top bits
// and the other three bytes six bits each. It does not refuse surrogates, so loops over code
// points must skip them.
std::string utf8(std::initializer_list<uint32_t> codePoints) {
    std::string out;
    for (uint32_t cp : codePoints) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string hexBytes(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a negative char shifted right would index before the digits.
    for (unsigned char b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

struct FoldCase {
    const char* name;
    std::string input;
    std::string expected;
};

void expectFolds(const std::vector<FoldCase>& cases) {
    for (const FoldCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + hexBytes(c.input));
        EXPECT_EQ(hexBytes(fold_bytes(c.input)), hexBytes(c.expected));
    }
}

TEST(UnicodeFold, AsciiLowersLettersOnlyAndKeepsEverythingElse) {
    // The lengths in the NUL case are given because a plain literal would end at the NUL. The row
    // around the letters holds the neighbours of A, Z, a and z, where a range test off by one
    // would show.
    expectFolds({
        {"empty", "", ""},
        {"letters", "Artist - TITLE", "artist - title"},
        {"all ascii around the letters", "@AZ[`az{", "@az[`az{"},
        {"white space kept, not trimmed", "  A\tB \r\n", "  a\tb \r\n"},
        {"digits and punctuation", "01 (Live!).", "01 (live!)."},
        {"control bytes and NUL", std::string("A\0B\x7F", 4), std::string("a\0b\x7F", 4)},
    });
}

TEST(UnicodeFold, AsciiFoldsAlikeInsideUnicodeText) {
    // The ASCII shortcut must agree with the general steps, both on the
    // one-pass road and when marks out of order force the separate steps.
    const std::string accent = utf8({0xC9});
    // Mark 301 has class 230 and mark 316 class 220, so they arrive in the wrong order and have to
    // be swapped.
    const std::string unordered = utf8({0x61, 0x301, 0x316});
    for (int b = 0; b < 0x80; ++b) {
        SCOPED_TRACE(b);
        const std::string byte(1, static_cast<char>(b));
        const std::string lowered = fold_bytes(byte);
        ASSERT_EQ(lowered.size(), 1u);
        EXPECT_EQ(lowered[0], b >= 'A' && b <= 'Z' ? b + 0x20 : b);
        // The accented letter becomes 65 followed by 301 whatever ASCII byte stands before it, so
        // neither neighbour may change the fold of the other.
        EXPECT_EQ(fold_bytes(byte + accent), lowered + utf8({0x65, 0x301}));
        EXPECT_EQ(fold_bytes(byte + unordered), lowered + utf8({0x61, 0x316, 0x301}));
    }
}

TEST(UnicodeFold, DecomposesAndFoldsCase) {
    const std::string eAcute = utf8({0x65, 0x301});
    // Decomposition comes before folding: 1F88 splits into 391, 313 and 345, which fold to 3B1,
    // 313 and 3B9. Folding maps one code point to one, so capital sharp s gives sharp s and not
    // ss. Hangul follows arithmetic: D55C less AC00 is 10588 in decimal, or 18 times 588 plus 4,
    // giving lead 1112, vowel 1161 and trailing 11A7 + 4 = 11AB.
    expectFolds({
        {"precomposed e acute", utf8({0xE9}), eAcute},
        {"decomposed e acute", utf8({0x65, 0x301}), eAcute},
        {"capital E acute", utf8({0xC9}), eAcute},
        {"capital E and combining acute", utf8({0x45, 0x301}), eAcute},
        {"marks are kept: plain e", utf8({0x65}), utf8({0x65})},
        {"three-part decomposition", utf8({0x1E08}), utf8({0x63, 0x327, 0x301})},
        {"sharp s unchanged", utf8({0xDF}), utf8({0xDF})},
        {"capital sharp s", utf8({0x1E9E}), utf8({0xDF})},
        {"double S is not sharp s", "SS", "ss"},
        {"dotted capital I keeps its dot", utf8({0x130}), utf8({0x69, 0x307})},
        {"dotless i unchanged", utf8({0x131}), utf8({0x131})},
        {"capital sigma", utf8({0x3A3}), utf8({0x3C3})},
        {"final sigma", utf8({0x3C2}), utf8({0x3C3})},
        {"small sigma", utf8({0x3C3}), utf8({0x3C3})},
        {"Kelvin sign", utf8({0x212A}), utf8({0x6B})},
        {"Ohm sign", utf8({0x2126}), utf8({0x3C9})},
        {"Angstrom sign", utf8({0x212B}), utf8({0x61, 0x30A})},
        {"alpha with ypogegrammeni", utf8({0x1FB3}), utf8({0x3B1, 0x3B9})},
        {"ypogegrammeni becomes a starter iota", utf8({0x1F88}), utf8({0x3B1, 0x313, 0x3B9})},
        {"micro sign", utf8({0xB5}), utf8({0x3BC})},
        {"long s with dot above", utf8({0x1E9B}), utf8({0x73, 0x307})},
        {"Cyrillic", utf8({0x0419, 0x0401}), utf8({0x438, 0x306, 0x435, 0x308})},
        {"Georgian Mtavruli", utf8({0x1C90}), utf8({0x10D0})},
        {"Cherokee small letter folds to capital", utf8({0xAB70}), utf8({0x13A0})},
        {"Deseret", utf8({0x10400}), utf8({0x10428})},
        {"Adlam, the last fold", utf8({0x1E921}), utf8({0x1E943})},
        {"Beria Erfe, new in 17.0", utf8({0x16EA0}), utf8({0x16EBB})},
        {"Hangul with trailing consonant", utf8({0xD55C}), utf8({0x1112, 0x1161, 0x11AB})},
        {"Hangul without trailing consonant", utf8({0xAC00}), utf8({0x1100, 0x1161})},
        {"last Hangul syllable", utf8({0xD7A3}), utf8({0x1112, 0x1175, 0x11C2})},
        {"jamo are not recomposed", utf8({0x1100, 0x1161}), utf8({0x1100, 0x1161})},
        {"CJK compatibility ideograph", utf8({0xF900}), utf8({0x8C48})},
        {"last decomposition", utf8({0x2FA1D}), utf8({0x2A600})},
        {"ligature stays", utf8({0xFB01}), utf8({0xFB01})},
        {"fullwidth A is not ASCII a", utf8({0xFF21}), utf8({0xFF41})},
        {"no-break space stays", utf8({0x41, 0xA0}), utf8({0x61, 0xA0})},
        {"unassigned code point passes", utf8({0x10FFFF, 0x41}), utf8({0x10FFFF, 0x61})},
    });
}

TEST(UnicodeFold, OrdersMarksCanonically) {
    // Sorting works only within a run of marks, and a starter or a raw byte ends the run. It also
    // has to precede folding: 345 has class 240 and sorts after 313, but its fold 3B9 is a
    // starter, so folding first would leave 313 stranded behind it.
    expectFolds({
        {"class 220 before 230", utf8({0x61, 0x301, 0x316}), utf8({0x61, 0x316, 0x301})},
        {"equal classes keep their order", utf8({0x61, 0x301, 0x300}), utf8({0x61, 0x301, 0x300})},
        {"equal classes, other order", utf8({0x61, 0x300, 0x301}), utf8({0x61, 0x300, 0x301})},
        {"marks never cross a starter", utf8({0x61, 0x301, 0x62, 0x316}), utf8({0x61, 0x301, 0x62, 0x316})},
        {"decomposition joins a following mark", utf8({0xE9, 0x316}), utf8({0x65, 0x316, 0x301})},
        {"mark new in 17.0 is ordered", utf8({0x61, 0x1E6E3, 0x316}), utf8({0x61, 0x316, 0x1E6E3})},
        {"iota subscript moves after other marks",
         utf8({0x3B1, 0x345, 0x313}), utf8({0x3B1, 0x313, 0x3B9})},
        {"leading mark without a base", utf8({0x301, 0x316}), utf8({0x316, 0x301})},
        {"raw byte ends a run", "a" + utf8({0x301}) + "\xFF" + utf8({0x316}),
         "a" + utf8({0x301}) + "\xFF" + utf8({0x316})},
    });
}

TEST(UnicodeFold, LongMarkRunsSortStably) {
    // 32 marks, past the insertion-sort length: classes 230 and 220 alternate,
    // and each class must keep its own order.
    std::string input = "a";
    for (int i = 0; i < 15; ++i) input += utf8({0x301, 0x316});
    // A last pair of different marks with the same two classes; they must end up last within their
    // class, which shows that equal classes keep their order.
    input += utf8({0x300, 0x317});
    std::string expected = "a";
    for (int i = 0; i < 15; ++i) expected += utf8({0x316});
    expected += utf8({0x317});
    for (int i = 0; i < 15; ++i) expected += utf8({0x301});
    expected += utf8({0x300});
    EXPECT_EQ(hexBytes(fold_bytes(input)), hexBytes(expected));
    // The input has no capitals and none of its marks fold, so both functions must give the same
    // bytes.
    EXPECT_EQ(hexBytes(canonical_decompose(input)), hexBytes(expected));
}

TEST(UnicodeFold, LongTextsFoldLikeTheirPieces) {
    // Folding is local to a starter and its marks, so a long text folds to the
    // folds of its pieces: through output growth (Hangul triples in size) and
    // when marks out of order or a folding mark turn up only at the end.
    struct Case {
        const char* name;
        std::string piece, tail;
    };
    const Case cases[] = {
        {"Hangul grows the output", utf8({0xD55C}), ""},
        {"Latin with capitals", utf8({0xC9, 0x6C, 0x61}), ""},
        {"marks out of order at the end", utf8({0xC9, 0x3A3}), utf8({0x61, 0x301, 0x316})},
        {"folding mark at the end", utf8({0x416, 0x20}), utf8({0x3B1, 0x345, 0x313})},
        {"raw byte at the end", utf8({0x1E9E}), "â"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text, expected;
        // Each piece starts with a starter, so no mark moves across a join. For Hangul, 2000
        // syllables of 3 bytes become 18000 bytes of jamo from 6000 of input.
        for (int i = 0; i < 2000; ++i) {
            text += c.piece;
            expected += fold_bytes(c.piece);
        }
        text += c.tail;
        expected += fold_bytes(c.tail);
        EXPECT_EQ(fold_bytes(text), expected);
    }
}

TEST(UnicodeFold, KeepsBytesOutsideUtf8) {
    // A broken sequence is kept as it is and reading resumes as soon as it can: E2 wants a
    // continuation byte, C3 is not one, so E2 stays raw and C3 89 is read as C9. The literal with
    // 80 is split so that the hex escape does not take in the A.
    expectFolds({
        {"lone FF", "\xFF", "\xFF"},
        {"truncated lead after a letter", "A\xC3", "a\xC3"},
        {"encoded surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
        {"overlong NUL", "\xC0\x80", "\xC0\x80"},
        {"overlong three-byte", "\xE0\x80\xAF", "\xE0\x80\xAF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
        {"F5 lead", "\xF5\x80\x80\x80", "\xF5\x80\x80\x80"},
        {"truncated three-byte at the end", "X\xE2\x82", "x\xE2\x82"},
        {"lone continuation", "\x80" "A", "\x80" "a"},
        {"mark after a raw byte stays after it", "\xFF" + utf8({0x301}), "\xFF" + utf8({0x301})},
        {"letter after a broken lead is still folded", "\xE2" + utf8({0xC9}), "\xE2" + utf8({0x65, 0x301})},
        {"broken sequence then valid one", "\xF0\x9F" + utf8({0x1F600}), "\xF0\x9F" + utf8({0x1F600})},
    });
}

TEST(UnicodeFold, CanonicalDecomposeKeepsCaseAndRawBytes) {
    struct Case {
        const char* name;
        std::string input, expected;
    };
    // Same decomposition and mark order as the fold, without the case step: C9 keeps a capital 45
    // before its 301.
    const Case cases[] = {
        {"case kept", utf8({0xC9, 0x41}), utf8({0x45, 0x301, 0x41})},
        {"no case fold of sigma", utf8({0x3A3}), utf8({0x3A3})},
        {"Hangul", utf8({0xD55C}), utf8({0x1112, 0x1161, 0x11AB})},
        {"ordering", utf8({0x61, 0x301, 0x316}), utf8({0x61, 0x316, 0x301})},
        {"raw bytes", "\xFF\xC3", "\xFF\xC3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hexBytes(canonical_decompose(c.input)), hexBytes(c.expected));
    }
}

TEST(UnicodeFold, EveryScalarFoldsToValidTextThatFoldsToItself) {
    for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string text = utf8({cp});
        std::string folded = fold_text(text);
        ASSERT_TRUE(isValidUtf8(folded)) << "U+" << std::hex << cp;
        // Folding a second time must change nothing, so a comparison does not depend on how often
        // a text was folded. ASSERT stops at the first bad code point rather than reporting
        // thousands.
        ASSERT_EQ(fold_text(folded), folded) << "U+" << std::hex << cp;
    }
}

TEST(UnicodeFold, FoldTextRefusesInvalidTextAsAFault) {
    // fold_bytes carries FF through, while fold_text requires valid UTF-8 and throws instead of
    // returning a partial fold.
    EXPECT_THROW(fold_text("A\xFF"), std::runtime_error);
    EXPECT_EQ(fold_text(utf8({0xC9})), utf8({0x65, 0x301}));
}

TEST(UnicodeFold, TablesFromFirstUseOnManyThreads) {
    // In a process of its own (one test per run) this is the tables' first use.
    const std::string input = "Beyonc" + utf8({0xC9, 0x3A3, 0xD55C, 0x1F88});
    const std::string expected = fold_bytes(input);
    std::vector<std::thread> threads;
    // Sized before the threads start, so the elements stay in place and each thread writes only
    // its own. The index is captured by value because the loop goes on changing it, and the
    // results are read only after the joins.
    std::vector<std::string> results(8);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = fold_bytes(input); });
    for (std::thread& t : threads) t.join();
    for (const std::string& r : results) EXPECT_EQ(r, expected);
}

TEST(PinnedTables, HoldTheUnicode17Subsets) {
    // The counts and end points pin the table contents, so a table with entries added or lost
    // fails here before the finer checks.
    auto classes = combiningClassTable().entries();
    ASSERT_EQ(classes.size(), 968u);
    EXPECT_EQ(classes.front().codePoint, 0x300u);
    EXPECT_EQ(classes.back().codePoint, 0x1E94Au);
    auto decompositions = canonicalDecompositionTable().entries();
    ASSERT_EQ(decompositions.size(), 2081u);
    EXPECT_EQ(decompositions.front().codePoint, 0xC0u);
    EXPECT_EQ(decompositions.back().codePoint, 0x2FA1Du);
    auto folds = caseFoldTable().entries();
    ASSERT_EQ(folds.size(), 1512u);
    EXPECT_EQ(folds.front().codePoint, 0x41u);
    EXPECT_EQ(folds.back().codePoint, 0x1E921u);

    // Binary searches need strictly ascending code points; one lookup must
    // give a complete decomposition; a fold must not fold again.
    for (size_t i = 1; i < classes.size(); ++i) ASSERT_LT(classes[i - 1].codePoint, classes[i].codePoint);
    for (size_t i = 1; i < folds.size(); ++i) ASSERT_LT(folds[i - 1].codePoint, folds[i].codePoint);
    for (size_t i = 0; i < decompositions.size(); ++i) {
        if (i > 0) {
            ASSERT_LT(decompositions[i - 1].codePoint, decompositions[i].codePoint);
        }
        // No part may itself be a key, or one lookup would leave it half decomposed. Unused slots
        // are 0, which is not a key either since the table begins at C0.
        for (uint32_t slot : decompositions[i].slots)
            EXPECT_EQ(canonicalDecompositionTable().find(slot), nullptr);
        EXPECT_NE(decompositions[i].slots[0], 0u);
    }
    for (const CaseFoldEntry& entry : folds) EXPECT_EQ(caseFoldTable().find(entry.folded), nullptr);

    // Every entry is found by its own code point, and nothing between them.
    for (const CombiningClassEntry& entry : classes) EXPECT_EQ(combiningClassTable().find(entry.codePoint), &entry);
    for (const CaseFoldEntry& entry : folds) EXPECT_EQ(caseFoldTable().find(entry.codePoint), &entry);
    // Looks up the whole code point range; the total would exceed the entry count if a code point
    // outside the table were found.
    size_t found = 0;
    for (uint32_t cp = 0; cp < 0x110000; ++cp)
        if (canonicalDecompositionTable().find(cp) != nullptr) ++found;
    EXPECT_EQ(found, decompositions.size());

    ASSERT_NE(combiningClassTable().find(0x345), nullptr);
    EXPECT_EQ(combiningClassTable().find(0x345)->combiningClass, 240u);
    const CanonicalDecompositionEntry* alpha = canonicalDecompositionTable().find(0x1F82);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->slots, (std::array<uint32_t, 4>{0x3B1, 0x313, 0x300, 0x345}));
    // Hangul syllables are absent here although the fold splits them, so their parts come from
    // elsewhere.
    EXPECT_EQ(canonicalDecompositionTable().find(0xAC00), nullptr);
}

TEST(PinnedTables, LookupsCoverBlockEdges) {
    // Entries at the first and last code point of a 256-block, and past the
    // Unicode range, as a damaged text could hold.
    PinnedTable<CaseFoldEntry> table({{0xFF, 1}, {0x100, 2}, {0x1FF, 3}, {0x10FFFF, 4}, {0x200000, 5}});
    struct Case {
        uint32_t codePoint;
        uint32_t folded;  // 0 absent
    };
    const Case cases[] = {{0xFE, 0}, {0xFF, 1}, {0x100, 2}, {0x101, 0}, {0x1FF, 3}, {0x200, 0},
                          {0x10FFFF, 4}, {0x110000, 0}, {0x200000, 5}, {0xFFFFFFFF, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePoint);
        const CaseFoldEntry* entry = table.find(c.codePoint);
        EXPECT_EQ(entry ? entry->folded : 0u, c.folded);
    }
    PinnedTable<CaseFoldEntry> empty({});
    EXPECT_EQ(empty.find(0x41), nullptr);
}

TEST(PinnedTableText, ReadsTheLineFormsLeniently) {
    // The comment, the empty line and the plain words are skipped. In the 301 line the doubled 0x,
    // doubled u, plus sign, spaces and third field are tolerated, and the last line needs neither
    // comma nor line break.
    auto classes = readCombiningClassText(
        "// comment\r\n"
        "\n"
        "not a data line\n"
        "{0x300u,0xE6u},\r\n"
        "{ 0x0x301uu , +e6 , 99 },\n"
        "{0x302u,0xe6u}");
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0].codePoint, 0x300u);
    EXPECT_EQ(classes[1].codePoint, 0x301u);
    EXPECT_EQ(classes[1].combiningClass, 0xE6u);
    EXPECT_EQ(classes[2].combiningClass, 0xE6u);

    // The four slots are read from the inner braces and the extra 7 after them is passed over.
    auto decompositions = readCanonicalDecompositionText("//\n{0xC0u,{0x41u,0x300u,0x0u,0x0u},0x7u}},\n");
    ASSERT_EQ(decompositions.size(), 1u);
    EXPECT_EQ(decompositions[0].codePoint, 0xC0u);
    EXPECT_EQ(decompositions[0].slots, (std::array<uint32_t, 4>{0x41, 0x300, 0, 0}));

    // The largest value that 32 bits hold is accepted; the damaged cases use the next one up.
    auto folds = readCaseFoldText("{0xFFFFFFFFu,0x61u}");
    ASSERT_EQ(folds.size(), 1u);
    EXPECT_EQ(folds[0].codePoint, 0xFFFFFFFFu);
}

TEST(PinnedTableText, DamagedLinesAreFaultsNamingTheTable) {
    struct Case {
        const char* name;
        int table;  // 0 classes, 1 decompositions, 2 folds
        const char* text;
        const char* message;
    };
    // Leniency has limits: a plus is read but a minus is not, spaces may surround a field but not
    // split it, and a field that holds only a sign or nothing is a fault. The message names the
    // table and not the line.
    const Case cases[] = {
        {"class without value", 0, "{0x300u},", "pinned combining class"},
        {"class not hexadecimal", 0, "{0x300u,0xG6u},", "pinned combining class"},
        {"class over 32 bits", 0, "{0x100000000u,0x1u},", "pinned combining class"},
        {"class empty field", 0, "{0x300u,,},", "pinned combining class"},
        {"class sign only", 0, "{+,0x1u},", "pinned combining class"},
        {"decomposition with three slots", 1, "{0xC0u,{0x41u,0x300u,0x0u}},", "pinned canonical mapping"},
        {"decomposition with empty slot", 1, "{0xC0u,{0x41u,,0x0u,0x0u}},", "pinned canonical mapping"},
        {"decomposition with minus", 1, "{0xC0u,{-0x41u,0x300u,0x0u,0x0u}},", "pinned canonical mapping"},
        {"fold without target", 2, "{0x41u},", "pinned Unicode mapping"},
        {"fold with inner space", 2, "{0x4 1u,0x61u},", "pinned Unicode mapping"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            if (c.table == 0) readCombiningClassText(c.text);
            else if (c.table == 1) readCanonicalDecompositionText(c.text);
            else readCaseFoldText(c.text);
            ADD_FAILURE() << "no fault";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// Against outside data: Unicode's NormalizationTest lines and Node.js's NFD
// of every scalar value, carried in the fixture as digests of the expected
// results (written by core/tools/generate_unicode_tables.mjs).

// SHA-256 over each result followed by FF, the first 16 bytes in hex.
class ResultDigest {
public:
    ResultDigest() { crypto_hash_sha256_init(&state_); }
    void add(const std::string& result) {
        // Ends each result with a byte that valid UTF-8 never holds, so moving text from one
        // result to the next changes the digest.
        static const unsigned char separator = 0xFF;
        crypto_hash_sha256_update(&state_, reinterpret_cast<const unsigned char*>(result.data()), result.size());
        crypto_hash_sha256_update(&state_, &separator, 1);
    }
    std::string hex() {
        unsigned char digest[crypto_hash_sha256_BYTES];
        // Call once per object: final closes the hash, and later additions would not continue it.
        crypto_hash_sha256_final(&state_, digest);
        static const char* digits = "0123456789abcdef";
        std::string out;
        for (int i = 0; i < 16; ++i) {
            out += digits[digest[i] >> 4];
            out += digits[digest[i] & 15];
        }
        return out;
    }

private:
    crypto_hash_sha256_state state_;
};

std::vector<std::string> fixtureLines() {
    std::ifstream in(std::string(ZARN_TEST_DATA_DIR) + "/unicode/normalization_nfd.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

// Checks one scalar range's decompositions against its digest, and that the
// fold sees no difference between a code point and its decomposition.
void checkRange(const std::string& line, bool foldInvariance) {
    std::istringstream fields(line.substr(2));
    std::string first, last, expected;
    fields >> first >> last >> expected;
    ResultDigest digest;
    // Both ends are hex and included. Results are hashed in ascending order, which the fixture's
    // digest depends on.
    for (uint32_t cp = std::stoul(first, nullptr, 16); cp <= std::stoul(last, nullptr, 16); ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string source = utf8({cp});
        std::string nfd = canonical_decompose(source);
        digest.add(nfd);
        if (foldInvariance) {
            // A fatal failure here returns from this function only, leaving the digest unchecked,
            // and the calling test continues with its next line.
            ASSERT_EQ(fold_bytes(source), fold_bytes(nfd)) << "U+" << std::hex << cp;
        }
    }
    EXPECT_EQ(digest.hex(), expected) << line;
}

TEST(UnicodeFoldNormalization, DecomposesLikeNormalizationTest) {
    ASSERT_EQ(sodium_init() < 0, false);
    std::vector<std::string> lines = fixtureLines();
    ASSERT_FALSE(lines.empty()) << "fixture missing";
    size_t ranges = 0, sequences = 0;
    ResultDigest block;
    std::string blockStart;
    for (const std::string& line : lines) {
        if (line.starts_with("t ")) {
            checkRange(line, true);
            ++ranges;
        } else if (line.starts_with("s ")) {
            std::istringstream fields(line.substr(2));
            std::string source;
            // The cast is required: the braces of an initializer list forbid narrowing from the
            // unsigned long that stoul returns.
            for (std::string cp; fields >> cp;) source += utf8({static_cast<uint32_t>(std::stoul(cp, nullptr, 16))});
            std::string nfd = canonical_decompose(source);
            // Sequences share one digest per block, while their fold is checked one by one and can
            // name the exact line.
            block.add(nfd);
            EXPECT_EQ(fold_bytes(source), fold_bytes(nfd)) << line;
            if (blockStart.empty()) blockStart = line;
            ++sequences;
        } else if (line.starts_with("d ")) {
            EXPECT_EQ(block.hex(), line.substr(2)) << "block from " << blockStart;
            // The old hash is finished, so the next block needs a new object.
            block = ResultDigest();
            blockStart.clear();
        }
    }
    EXPECT_GT(ranges, 0u);
    EXPECT_GT(sequences, 0u);
    // A start still held means that sequences came after the last d line and were hashed but never
    // compared.
    EXPECT_TRUE(blockStart.empty()) << "sequences without a digest";
}

TEST(UnicodeFoldNormalization, DecomposesEveryScalarLikeUnicode17) {
    ASSERT_EQ(sodium_init() < 0, false);
    size_t ranges = 0;
    for (const std::string& line : fixtureLines()) {
        if (!line.starts_with("n ")) continue;
        checkRange(line, false);
        ++ranges;
    }
    // Equals 272. A missing or doubled n line would change the count even when each digest
    // matches.
    EXPECT_EQ(ranges, 0x110000u / 0x1000u);
}

}  // namespace
}  // namespace zarn::core
