/*
 * Checks the yes-or-no test for a set of lyric records. The test sees facts about each record,
 * such as its key, kind, sizes and member types, and not the lyrics themselves. Single faults are
 * tried alone and inside a larger set, then the limit on the set's size. The C++ wrapper takes a
 * vector of facts; the C entry takes an array of summaries and must also refuse bad pointers.
 */
#include "document_operations/lyric_record_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn/lyric_records.h"

namespace zarn::core {
namespace {

// 64 lower-case hex digits, the form the key test accepts.
const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The cases start from this record and change one fact. In the mask 0x7, bit 0 stands for a kind
// that is a string and bit 2 for such a description: 0x6 and 0x3 below clear one of them.
LyricRecordFacts goodRecord() { return LyricRecordFacts{kKey, "synchronized", 2, 80, 3, 0x7}; }

TEST(LyricRecords, ChecksEachRecord) {
    struct Case {
        const char* name;
        void (*change)(LyricRecordFacts&);
        // The key's form counts only when the caller asks for the key test, so a bad key fails the
        // first answer and passes the second. The other faults fail both.
        bool withKeyTest, withoutKeyTest;
    };
    // The upper-case key replaces the first 16 digits with 16 others, so it keeps its length of 64
    // and fails for its letters alone. The size limit includes 8192 itself.
    const Case cases[] = {
        {"good record", [](LyricRecordFacts&) {}, true, true},
        {"plain", [](LyricRecordFacts& r) { r.kind = "plain"; }, true, true},
        {"upper-case key", [](LyricRecordFacts& r) { r.key = "0123456789ABCDEF" + r.key.substr(16); }, false, true},
        {"key of 63 digits", [](LyricRecordFacts& r) { r.key.pop_back(); }, false, true},
        {"key with a g", [](LyricRecordFacts& r) { r.key.back() = 'g'; }, false, true},
        {"a fourth member", [](LyricRecordFacts& r) { r.memberCount = 4; }, false, false},
        {"description is a number", [](LyricRecordFacts& r) { r.stringMembers = 0x3; }, false, false},
        {"kind is not a string", [](LyricRecordFacts& r) { r.stringMembers = 0x6; }, false, false},
        {"kind Plain", [](LyricRecordFacts& r) { r.kind = "Plain"; }, false, false},
        {"kind with a LF", [](LyricRecordFacts& r) { r.kind = "plain\n"; }, false, false},
        {"empty language", [](LyricRecordFacts& r) { r.languageLength = 0; }, false, false},
        {"8192 bytes", [](LyricRecordFacts& r) { r.compactSize = 8192; }, true, true},
        {"8193 bytes", [](LyricRecordFacts& r) { r.compactSize = 8193; }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LyricRecordFacts record = goodRecord();
        c.change(record);
        EXPECT_EQ(checkLyricRecords({record}, true), c.withKeyTest);
        EXPECT_EQ(checkLyricRecords({record}, false), c.withoutKeyTest);
        // One bad record spoils a whole set, wherever it stands.
        EXPECT_EQ(checkLyricRecords({goodRecord(), record, goodRecord()}, true), c.withKeyTest);
    }
}

TEST(LyricRecords, SetLimits) {
    // A set without records passes; the largest set allowed has 4096.
    EXPECT_TRUE(checkLyricRecords({}, true));
    EXPECT_TRUE(checkLyricRecords(std::vector<LyricRecordFacts>(4096, goodRecord()), true));
    EXPECT_FALSE(checkLyricRecords(std::vector<LyricRecordFacts>(4097, goodRecord()), true));
    // The entry refuses 4097 before it looks at any record.
    EXPECT_FALSE(zarn_lib_lyric_record_summary_check(nullptr, 4097, true));
    EXPECT_FALSE(zarn_lib_lyric_record_summary_check(nullptr, 1, true));
    alignas(8) unsigned char storage[2 * sizeof(LyricRecordSummary)] = {};
    // The count is 0, so nothing would be read, yet an array pointer off its alignment is still
    // refused.
    EXPECT_FALSE(
        zarn_lib_lyric_record_summary_check(reinterpret_cast<const LyricRecordSummary*>(storage + 4), 0, true));
    // The key claims 64 bytes behind a null pointer. That is a broken call and not a badly formed
    // key, so it fails even with the key test off.
    LyricRecordSummary broken{nullptr, 64, "plain", 5, 2, 80, 3, 7};
    EXPECT_FALSE(zarn_lib_lyric_record_summary_check(&broken, 1, false));
}

}  // namespace
}  // namespace zarn::core
