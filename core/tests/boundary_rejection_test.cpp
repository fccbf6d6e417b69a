/*
 * Tests the bookkeeping of refused input. A scope makes a report current on its thread; a recorded
 * rejection is counted there, the first one is kept in full, and a closing scope merges its report
 * into the enclosing one. A record number, also held as current state, is stamped on what gets
 * recorded. Because the merge happens on closing, the tests use inner braces to fix that moment
 * before they look at the result. The last tests check the JSON text of a report and the refusals
 * of the command text functions.
 */
#include "boundary/boundary_rejection.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>

#include "zarn/admission.h"

namespace zarn::core {
namespace {

// The last four values are length, expected, actual and record number. 12345 is there to be
// overwritten: if it shows up in a report, the recorder has failed to stamp its own number.
BoundaryRejection rejection(uint32_t target, uint32_t reason, uint64_t offset = 0) {
    return BoundaryRejection{target, reason, offset, 7, 8, 9, 12345};
}

TEST(BoundaryRejection, WithoutScopeNothingIsRecorded) {
    BoundaryRejectionReport outside{};
    recordBoundaryRejection(rejection(1, 6));
    EXPECT_EQ(outside.rejected, 0u);
    BoundaryRejectionReport report{};
    {
        BoundaryRejectionScope scope(report);
    }
    // The scope has closed by now, so its report must no longer be reachable from the recorder.
    recordBoundaryRejection(rejection(1, 6));
    EXPECT_EQ(report.rejected, 0u);
}

TEST(BoundaryRejection, FirstIsKeptAndEachTargetCounts) {
    BoundaryRejectionReport report{};
    {
        BoundaryRejectionScope scope(report);
        recordBoundaryRejection(rejection(31, 6, 3));
        recordBoundaryRejection(rejection(9, 10, 4));
        recordBoundaryRejection(rejection(31, 10, 5));
    }
    EXPECT_EQ(report.rejected, 3u);
    EXPECT_EQ(report.first.target, 31u);
    EXPECT_EQ(report.first.reason, 6u);
    EXPECT_EQ(report.first.offset, 3u);
    EXPECT_EQ(report.first.record, 0u) << "the recorder overwrites the adapter's record number";
    // Targets count from 1 and slots from 0, so target 31 is counted in slot 30.
    EXPECT_EQ(report.byTarget[30], 2u);
    EXPECT_EQ(report.byTarget[8], 1u);
}

TEST(BoundaryRejection, IgnoresReasonZeroAndTargetsOutOfRange) {
    BoundaryRejectionReport report{};
    // The report is declared before its scope throughout, since locals are destroyed in reverse
    // order and a closing scope still uses its report.
    BoundaryRejectionScope scope(report);
    // Valid targets run from 1 to 47, and reason 0 means accepted, so none of these four may touch
    // the counters or the first rejection. Both ends of the range, 47 and 1, are then shown to
    // count.
    for (auto bad : {rejection(0, 6), rejection(48, 6), rejection(1, 0), rejection(4000000000u, 1)})
        recordBoundaryRejection(bad);
    EXPECT_EQ(report.rejected, 0u);
    EXPECT_EQ(report.first.target, 0u);
    recordBoundaryRejection(rejection(47, 1));
    recordBoundaryRejection(rejection(1, 1));
    EXPECT_EQ(report.byTarget[46], 1u);
    EXPECT_EQ(report.byTarget[0], 1u);
}

TEST(BoundaryRejection, InnerScopeMergesIntoOuter) {
    struct Case {
        const char* name;
        bool outerHasFirst;
        uint32_t expectedFirstTarget;
    };
    for (const Case& c : {Case{"outer empty takes inner first", false, 40},
                          Case{"outer keeps its own first", true, 12}}) {
        SCOPED_TRACE(c.name);
        BoundaryRejectionReport outer{};
        {
            BoundaryRejectionScope outerScope(outer);
            if (c.outerHasFirst) recordBoundaryRejection(rejection(12, 10));
            BoundaryRejectionReport inner{};
            {
                BoundaryRejectionScope innerScope(inner);
                recordBoundaryRejection(rejection(40, 6));
                recordBoundaryRejection(rejection(40, 9));
            }
            // The inner report keeps its own two rejections after closing; the merge copies them
            // outward.
            EXPECT_EQ(inner.rejected, 2u);
            // When the outer report was empty it took over the inner first, target 40, as the
            // inner scope closed. This later rejection is therefore counted but does not become
            // the first.
            recordBoundaryRejection(rejection(1, 2));  // outer is current again
        }
        EXPECT_EQ(outer.first.target, c.expectedFirstTarget);
        // One of its own, two merged and one more make 4; without its own first there are 3.
        EXPECT_EQ(outer.rejected, c.outerHasFirst ? 4u : 3u);
        EXPECT_EQ(outer.byTarget[39], 2u);
        EXPECT_EQ(outer.byTarget[0], 1u);
    }
}

// Merging on close would add the report to itself here and turn one rejection into two.
TEST(BoundaryRejection, ReusingTheSameReportDoesNotDoubleCount) {
    BoundaryRejectionReport report{};
    {
        BoundaryRejectionScope outer(report);
        {
            BoundaryRejectionScope inner(report);
            recordBoundaryRejection(rejection(2, 6));
        }
    }
    EXPECT_EQ(report.rejected, 1u);
}

TEST(BoundaryRejection, CountersSaturate) {
    BoundaryRejectionReport outer{};
    // Opening a scope has to leave counts that are already in the report alone, otherwise these
    // presets would be lost.
    outer.rejected = std::numeric_limits<uint64_t>::max() - 1;
    outer.byTarget[0] = std::numeric_limits<uint64_t>::max();
    {
        BoundaryRejectionScope outerScope(outer);
        BoundaryRejectionReport inner{};
        // Merged on close, 10 more would wrap the total round to 8 and the target's counter to 9.
        // Both have to stop at the maximum, and the single rejection recorded afterwards must not
        // push them over either.
        inner.rejected = 10;
        inner.byTarget[0] = 10;
        { BoundaryRejectionScope innerScope(inner); }
        recordBoundaryRejection(rejection(1, 6));
    }
    EXPECT_EQ(outer.rejected, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(outer.byTarget[0], std::numeric_limits<uint64_t>::max());
}

TEST(BoundaryRejection, RecordNumberIsStampedAndRestored) {
    BoundaryRejectionReport report{};
    BoundaryRejectionScope scope(report);
    {
        BoundaryRecordNumberGuard row(5);
        recordBoundaryRejection(rejection(36, 7));
        EXPECT_EQ(report.first.record, 5u);
        // Setting a number by hand returns the old one, which the caller passes to
        // restoreBoundaryRecordNumber.
        uint64_t previous = setBoundaryRecordNumber(6);
        EXPECT_EQ(previous, 5u);
        restoreBoundaryRecordNumber(previous);
    }
    BoundaryRejectionReport later{};
    // A fresh report gets its own first rejection even inside another scope. Its record is 0
    // because the guard above has ended.
    BoundaryRejectionScope laterScope(later);
    recordBoundaryRejection(rejection(36, 7));
    EXPECT_EQ(later.first.record, 0u);
}

TEST(BoundaryRejection, ScopesArePerThread) {
    BoundaryRejectionReport report{};
    BoundaryRejectionScope scope(report);
    std::thread other([] { recordBoundaryRejection(rejection(1, 6)); });
    // The join comes before the check, so the report is not read while the other thread may still
    // be recording.
    other.join();
    EXPECT_EQ(report.rejected, 0u);
}

// A report gathered on another thread, merged here, reads as if its
// rejections had been recorded here at that moment.
TEST(BoundaryRejection, MergedReportCountsAsRecordedHere) {
    BoundaryRejectionReport gathered{};
    std::thread other([&] {
        BoundaryRejectionScope scope(gathered);
        recordBoundaryRejection(rejection(36, 7));
        recordBoundaryRejection(rejection(8, 10));
    });
    other.join();
    BoundaryRejectionReport merged{}, recorded{};
    // The same steps run twice, once merging and once recording directly, so that the two reports
    // can be compared as text with all their fields.
    for (BoundaryRejectionReport* report : {&merged, &recorded}) {
        BoundaryRejectionScope scope(*report);
        BoundaryRecordNumberGuard row(3);
        if (report == &merged) {
            mergeBoundaryRejections(gathered);
            mergeBoundaryRejections(BoundaryRejectionReport{});  // nothing to add
        } else {
            recordBoundaryRejection(rejection(36, 7));
            recordBoundaryRejection(rejection(8, 10));
        }
        recordBoundaryRejection(rejection(1, 6));
    }
    EXPECT_EQ(formatBoundaryRejections(merged), formatBoundaryRejections(recorded));
    // The gathering thread had no record number, so 3 proves that the merge stamps the number
    // current here.
    EXPECT_EQ(merged.first.record, 3u);
    mergeBoundaryRejections(gathered);  // without a scope: ignored
}

TEST(BoundaryRejectionReport, FormatsEmptyReportWith47Zeros) {
    std::string zeros;
    for (int i = 0; i < 47; ++i) zeros += i ? ",0" : "0";
    EXPECT_EQ(formatBoundaryRejections(BoundaryRejectionReport{}),
              "{\"rejected\":0,\"target\":0,\"reason\":0,\"offset\":0,\"length\":0,\"expected\":0,"
              "\"actual\":0,\"record\":0,\"byTarget\":[" + zeros + "]}");
}

TEST(BoundaryRejectionReport, FormatsFirstRejectionAndCounters) {
    BoundaryRejectionReport report{};
    {
        BoundaryRejectionScope scope(report);
        // The largest 64-bit value has to be printed unsigned and with all its digits.
        BoundaryRecordNumberGuard row(18446744073709551615ULL);
        recordBoundaryRejection(BoundaryRejection{47, 10, 1, 2, 3, 4, 0});
    }
    std::string text = formatBoundaryRejections(report);
    // Searching backwards from position 0 can match just at the start, so a result of 0 means the
    // text begins with this prefix.
    EXPECT_EQ(text.rfind("{\"rejected\":1,\"target\":47,\"reason\":10,\"offset\":1,\"length\":2,\"expected\":3,"
                         "\"actual\":4,\"record\":18446744073709551615,\"byTarget\":[0,",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find(",0,1]}"), std::string::npos) << text;
}

TEST(AdmitOperationName, RecordsCommandTextRefusals) {
    struct Case {
        const char* name;
        std::string text;
        uint64_t limit;
        bool accepted;
        uint32_t reason;
        uint64_t offset, expected, actual;
    };
    // The limit is inclusive: 128 bytes pass and 129 report expected 128 and actual 129. The NUL
    // case gives its length explicitly, because a string built from the literal alone would end at
    // add and lose the byte at offset 3.
    const Case cases[] = {
        {"empty passes", "", 128, true, 0, 0, 0, 0},
        {"exactly at the limit", std::string(128, 'a'), 128, true, 0, 0, 0, 0},
        {"one over the limit", std::string(129, 'a'), 128, false, 6, 0, 128, 129},
        {"NUL inside", std::string("add\0x", 5), 128, false, 10, 3, 0, 0},
        {"parameter limit", std::string(32769, 'p'), 32768, false, 6, 0, 32768, 32769},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundaryRejectionReport report{};
        {
            BoundaryRejectionScope scope(report);
            EXPECT_EQ(admitOperationName(c.text, c.limit), c.accepted);
        }
        if (c.accepted) {
            EXPECT_EQ(report.rejected, 0u);
            continue;
        }
        EXPECT_EQ(report.first.target, 31u);
        EXPECT_EQ(report.first.reason, c.reason);
        EXPECT_EQ(report.first.offset, c.offset);
        EXPECT_EQ(report.first.expected, c.expected);
        EXPECT_EQ(report.first.actual, c.actual);
        EXPECT_EQ(report.first.length, c.text.size());
    }
}

TEST(CommandTextCheck, RefusesMalformedViews) {
    EXPECT_EQ(zarn_lib_command_text_check(nullptr, 0, 128).reason, 0u);
    AdmissionResult nullWithLength = zarn_lib_command_text_check(nullptr, 4, 128);
    EXPECT_EQ(nullWithLength.reason, 1u);
    EXPECT_EQ(nullWithLength.actual, 4u);
    const char text[] = "x";
    // 1 << 63 is negative when read as a signed 64-bit length. With the limit at its maximum, the
    // refusal cannot be due to the size limit.
    EXPECT_EQ(zarn_lib_command_text_check(text, uint64_t(1) << 63, UINT64_MAX).reason, 1u) << "negative length";
}

}  // namespace
}  // namespace zarn::core
