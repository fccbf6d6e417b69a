/*
 * Checks how one embedded lyric record is picked from a list. Without a selection a synchronized
 * record is preferred to a plain one; with a selection the kind, language and description must all
 * match exactly. The answer is a verdict and an index, and a record that is found may still get a
 * verdict saying why it cannot be used. Limits on the count and the text lengths are tested last,
 * and they win over the choice itself.
 */
#include "lyrics/embedded_lyric_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarn::core {
namespace {

EmbeddedLyricRecord plain(std::string_view language = "eng", std::string_view description = "") {
    return {kEmbeddedLyricPlain, language, description, 0, 0, 0};
}
// The defaults, format 2 and content 1, are the pair that gets verdict 1, so a test names them
// just to break one.
EmbeddedLyricRecord synced(std::string_view description = "", uint32_t format = 2, uint32_t content = 1,
                           uint8_t readOnly = 0) {
    return {kEmbeddedLyricSynchronized, "eng", description, readOnly, format, content};
}
EmbeddedLyricRecord other() { return {kEmbeddedLyricOther, "eng", "", 0, 0, 0}; }

// The final 1 marks the selection as made. A value-initialized choice leaves that at 0 and asks
// for the automatic pick.
EmbeddedLyricChoice choose(uint32_t kind, std::string_view language, std::string_view description) {
    return {kind, language, description, 1};
}

TEST(EmbeddedLyricSelection, ChoosesByKindOrSelection) {
    struct Case {
        const char* name;
        std::vector<EmbeddedLyricRecord> records;
        EmbeddedLyricChoice selection;
        // By the cases, 0 is nothing found, 1 usable, 2 no match for the selection, 3 more than
        // one candidate, 4 read-only, 5 and 6 an unusable time format, 7 an unusable content type,
        // 8 a selected record of another kind and 9 a limit exceeded.
        uint32_t verdict;
        uint64_t index;
    };
    // The pick does not fall back: a read-only synchronized record at index 1 gives verdict 4
    // although a plain one stands at index 0. Empty texts in a selection are compared like any
    // others and are no wildcard. Verdicts 0, 2 and 3 name no single record and leave the index at
    // 0.
    const Case cases[] = {
        {"empty list", {}, {}, 0, 0},
        {"empty list with a selection", {}, choose(0, "eng", ""), 2, 0},
        {"synchronized preferred", {plain(), synced()}, {}, 1, 1},
        {"two synchronized", {synced("a"), plain(), synced("b")}, {}, 3, 0},
        {"two plain", {plain("eng"), plain("deu")}, {}, 3, 0},
        {"one plain", {other(), plain("deu")}, {}, 1, 1},
        {"only other kinds", {other(), other()}, {}, 0, 0},
        {"read-only synchronized still chosen", {plain(), synced("", 2, 1, 1)}, {}, 4, 1},
        {"MPEG frames", {synced("", 1, 1)}, {}, 5, 0},
        {"time stamp format 0", {synced("", 0, 1)}, {}, 6, 0},
        {"content type 2", {synced("", 2, 2)}, {}, 7, 0},
        {"selected plain", {plain("eng", "a"), plain("eng", "b")}, choose(0, "eng", "b"), 1, 1},
        {"selection matches two", {plain("eng", "a"), plain("eng", "a")}, choose(0, "eng", "a"), 3, 0},
        {"selection differs in case", {plain("eng", "Lyrics")}, choose(0, "eng", "lyrics"), 2, 0},
        {"selection differs in kind", {plain("eng", "a")}, choose(1, "eng", "a"), 2, 0},
        {"selection of empty texts", {plain("", "")}, choose(0, "", ""), 1, 0},
        {"selected other kind", {plain(), other()}, choose(2, "eng", ""), 8, 1},
        {"selected read-only plain", {plain(), {0, "fra", "", 1, 0, 0}}, choose(0, "fra", ""), 4, 1},
        {"selected over the preferred kind", {plain("eng", "x"), synced()}, choose(0, "eng", "x"), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmbeddedLyricSelection selection = selectEmbeddedLyricRecord(c.records.data(), c.records.size(), c.selection);
        EXPECT_EQ(selection.verdict, c.verdict);
        EXPECT_EQ(selection.index, c.index);
    }
}

TEST(EmbeddedLyricSelection, LimitsOfCountAndTexts) {
    std::vector<EmbeddedLyricRecord> records(64, plain());
    // The 63 plain records would be ambiguous by themselves; the one synchronized record at the
    // very end settles it, so the whole list has to be read.
    records.back() = synced();
    EXPECT_EQ(selectEmbeddedLyricRecord(records.data(), 64, {}).verdict, 1u);
    records.push_back(synced());
    EXPECT_EQ(selectEmbeddedLyricRecord(records.data(), 65, {}).verdict, 9u);

    const std::string fits(65536, 'd');
    const std::string over(65537, 'd');
    std::vector<EmbeddedLyricRecord> one = {synced(fits)};
    EXPECT_EQ(selectEmbeddedLyricRecord(one.data(), 1, {}).verdict, 1u);
    EXPECT_EQ(selectEmbeddedLyricRecord(one.data(), 1, choose(1, "eng", fits)).verdict, 1u);
    // An overlong selection gives 9 and not the 2 of a missing match, so lengths are judged before
    // records are compared.
    EXPECT_EQ(selectEmbeddedLyricRecord(one.data(), 1, choose(1, "eng", over)).verdict, 9u);
    EXPECT_EQ(selectEmbeddedLyricRecord(one.data(), 1, choose(1, over, "")).verdict, 9u);
    // A long text in a record that would not match still refuses the list.
    std::vector<EmbeddedLyricRecord> mixed = {synced(), plain("eng", over)};
    EmbeddedLyricSelection selection = selectEmbeddedLyricRecord(mixed.data(), 2, {});
    EXPECT_EQ(selection.verdict, 9u);
    EXPECT_EQ(selection.index, 0u);
    // Without a choice the selection's texts are not looked at.
    EmbeddedLyricChoice unchosen = choose(1, over, over);
    unchosen.chosen = 0;
    EXPECT_EQ(selectEmbeddedLyricRecord(one.data(), 1, unchosen).verdict, 1u);
}

}  // namespace
}  // namespace zarn::core
