/*
 * Tests the rules that decide whether a saved or copied rotation state is consistent, first on
 * plain record lists and then on copies taken from a LibraryState. Most tests start from a state
 * that passes, change one thing and expect a given reason, so the starting state must stay valid
 * or the cases no longer isolate their rule. The list check reports a reason and an offset, while
 * the event state check answers true or false and leaves its details in a report when a scope is
 * open. The last tests pin count limits and the sizing arithmetic for history.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "admission/history_limits.h"
#include "admission/rotation_admission.h"
#include "boundary/boundary_rejection.h"
#include "zarn/state.h"

namespace zarn::core {
namespace {

// The smallest state that has something in each list. The next ids in the parameters are one above
// the largest id in use: 3 for singers, 3 for performances and 2 for history. A change to the
// lists has to keep that, or the check refuses the state for its counters.
struct StateLists {
    std::vector<zarn_state_singer_item> singers{{1, 1}, {2, 1}};
    std::vector<zarn_state_performance_item> performances{{1, 1, 1, 0}, {2, 2, 1, 0}};
    std::vector<zarn_state_history_item> history{{1, 1, 1, 0, 10.0}};
    zarn_state_check_parameters parameters{1, 0, 3, 3, 2, 1, 0.5};

    AdmissionResult check() const {
        // The check wants one scratch slot per record, here 2 + 2 + 1 = 5. The extra slot keeps
        // data() pointing at real storage even if a case empties the lists.
        std::vector<int32_t> scratch(singers.size() + performances.size() + history.size() + 1);
        return zarn_lib_state_records_check(singers.data(), singers.size(), performances.data(), performances.size(),
                                            history.data(), history.size(), &parameters, scratch.data(),
                                            scratch.size());
    }
};

// One change to the lists and the refusal it must give.
struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the tables capture nothing.
    void (*change)(StateLists&);
    uint32_t reason;
    // Offsets count through singers, performances and history in a row. A fault in one record
    // gives its position: performances[1] is 2 + 1 = 3. A fault in a list's ids as a set gives the
    // position just past that list: 2 for singers, 4 for performances, 5 for history. Faults in
    // the playback state or volume give the total, 5, and count faults give 0.
    uint64_t offset;
};

TEST(StateRecordsCheck, AcceptsAConsistentState) { EXPECT_EQ(StateLists{}.check().reason, 0u); }

TEST(StateRecordsCheck, Refusals) {
    const Case cases[] = {
        {"singer id twice", [](StateLists& s) { s.singers[1].id = 1; }, 10, 2},
        {"singer id at its counter", [](StateLists& s) { s.parameters.next_singer_id = 2; }, 10, 2},
        {"unnamed singer", [](StateLists& s) { s.singers[1].named = 0; }, 10, 1},
        {"performance of an unknown singer", [](StateLists& s) { s.performances[1].singer_id = 7; }, 10, 3},
        {"reserved not zero", [](StateLists& s) { s.performances[0].reserved = 1; }, 10, 2},
        {"song not known", [](StateLists& s) { s.performances[0].song_known = 0; }, 10, 2},
        {"performance id twice", [](StateLists& s) { s.performances[1].id = 1; }, 10, 4},
        {"has current without performances", [](StateLists& s) { s.performances.clear(); }, 9, 0},
        {"playing without current", [](StateLists& s) { s.parameters.has_current = 0; }, 10, 5},
        {"playback state 3", [](StateLists& s) { s.parameters.playback_state = 3; }, 10, 5},
        {"history while absent", [](StateLists& s) { s.parameters.history_absent = 1; }, 9, 0},
        {"music volume NaN", [](StateLists& s) { s.parameters.music_volume = std::nan(""); }, 10, 5},
        {"negative play time", [](StateLists& s) { s.history[0].played_at = -1.0; }, 10, 4},
        {"infinite play time", [](StateLists& s) { s.history[0].played_at = INFINITY; }, 10, 4},
        {"history id at its counter", [](StateLists& s) { s.parameters.next_history_id = 1; }, 10, 5},
        {"10001 singers",
         [](StateLists& s) {
             // These records also repeat id 1, so expecting reason 9 instead of 10 shows that the
             // counts are checked before the ids.
             s.singers.assign(10001, {1, 1});
         },
         9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateLists lists;
        c.change(lists);
        AdmissionResult r = lists.check();
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.offset, c.offset);
    }
    StateLists lists;
    // Negative zero equals zero although its sign bit is set, so the play time has to be tested by
    // comparison and not by sign.
    lists.history[0].played_at = -0.0;
    EXPECT_EQ(lists.check().reason, 0u);
    // The absent flag is fine once the list is empty; the table above refuses it with one history
    // record left.
    lists.parameters.history_absent = 1;
    lists.history.clear();
    EXPECT_EQ(lists.check().reason, 0u);
    // The volume rule still holds when history is absent: NaN and both infinities must be refused
    // on that path too.
    for (double volume : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        SCOPED_TRACE("older state without history, volume " + std::to_string(volume));
        lists.parameters.music_volume = volume;
        EXPECT_EQ(lists.check().reason, 10u);
    }
}

// Close ids are sorted through a bit per id, ids far apart by comparing:
// both must sort the scratch and find repeats and unknown singers alike.
TEST(StateRecordsCheck, CloseAndFarApartIdsCheckAlike) {
    // Offsets follow the larger lists used here, 3 singers, 3 performances and 2 history records,
    // so the lists end at 3, 6 and 8. The two unknown singers probe a gap and the end: with spread
    // 1 they are 3 + 1 = 4, between 3 and 7, and 7 + 1 = 8.
    const Case cases[] = {
        {"accepted out of order", [](StateLists&) {}, 0, 0},
        {"singer id twice", [](StateLists& s) { s.singers[2].id = s.singers[0].id; }, 10, 3},
        {"performance of a singer between known ids",
         [](StateLists& s) { s.performances[1].singer_id = s.singers[0].id + 1; }, 10, 4},
        {"performance of a singer past the largest id",
         [](StateLists& s) { s.performances[1].singer_id = s.singers[1].id + 1; }, 10, 4},
        {"performance id twice", [](StateLists& s) { s.performances[2].id = s.performances[0].id; }, 10, 6},
        {"history id twice", [](StateLists& s) { s.history[1].id = s.history[0].id; }, 10, 8},
    };
    // The largest value built from the spread is 10 * 10000000 = 100000000, which still fits an
    // int32_t.
    for (int32_t spread : {1, 10000000}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", spread " + std::to_string(spread));
            StateLists lists;
            // The ids are out of order on purpose, so that the check has to sort them before it
            // can find repeats or look up singers.
            lists.singers = {{3 * spread, 1}, {7 * spread, 1}, {spread, 1}};
            lists.performances = {{5 * spread, 7 * spread, 1, 0}, {2 * spread, spread, 1, 0}, {9 * spread, 3 * spread, 1, 0}};
            lists.history = {{8 * spread, 1, 1, 0, 1.0}, {4 * spread, 1, 1, 0, 2.0}};
            lists.parameters = {1, 0, 8 * spread, 10 * spread, 9 * spread, 0, 0.5};
            c.change(lists);
            // Exactly 3 + 3 + 2 slots, with none to spare.
            std::vector<int32_t> scratch(8, 0);
            AdmissionResult r = zarn_lib_state_records_check(
                lists.singers.data(), lists.singers.size(), lists.performances.data(), lists.performances.size(),
                lists.history.data(), lists.history.size(), &lists.parameters, scratch.data(), scratch.size());
            EXPECT_EQ(r.reason, c.reason);
            EXPECT_EQ(r.offset, c.offset);
            if (c.reason == 0) {
                // Each list is sorted within its own stretch of the scratch: singers 1 3 7,
                // performances 2 5 9, history 4 8. The contents are compared for accepted states
                // alone; after a refusal nothing is expected of them.
                const std::vector<int32_t> sorted = {1, 3, 7, 2, 5, 9, 4, 8};
                for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(scratch[i], sorted[i] * spread);
            }
        }
    }
}

// Four slots for five records give reason 8, with the needed number in expected. A null list with
// a non-zero length and null parameters both give reason 1.
TEST(StateRecordsCheck, ScratchAndViews) {
    StateLists s;
    std::vector<int32_t> scratch(4);
    AdmissionResult r = zarn_lib_state_records_check(s.singers.data(), 2, s.performances.data(), 2, s.history.data(),
                                                     1, &s.parameters, scratch.data(), scratch.size());
    EXPECT_EQ(r.reason, 8u);
    EXPECT_EQ(r.expected, 5u);
    EXPECT_EQ(zarn_lib_state_records_check(nullptr, 2, s.performances.data(), 2, s.history.data(), 1, &s.parameters,
                                           scratch.data(), 8)
                  .reason,
              1u);
    EXPECT_EQ(zarn_lib_state_records_check(s.singers.data(), 2, s.performances.data(), 2, s.history.data(), 1,
                                           nullptr, scratch.data(), 8)
                  .reason,
              1u);
}

// Leaves one entry queued for singer 1, one finished song in history and no current performance.
// The tests index singers[0], queue[0] and history[0] without checking, so they depend on this.
// The calls also count on the two singers getting ids 1 and 2 in the order they are added.
class EventStateAdmission : public ::testing::Test {
protected:
    void SetUp() override {
        Song song;
        song.path = "/m/a.mp3";
        song.title = "A";
        songId = library.addSong(song);
        library.addSinger("Ann");
        library.addSinger("Bob");
        library.enqueueForSinger(songId, 1);
        library.restoreCurrent(songId, 2);
        library.advance();
    }
    LibraryState library;
    int32_t songId = 0;
};

TEST_F(EventStateAdmission, AcceptsTheLiveState) {
    BoundaryRejectionReport report;
    BoundaryRejectionScope scope(report);
    EXPECT_TRUE(admitEventState(library.copyEventState(), library));
    EXPECT_EQ(report.rejected, 0u);
}

TEST_F(EventStateAdmission, RefusalsAreRecordedUnderTarget42) {
    struct Case {
        const char* name;
        void (*change)(EventStateCopy&);
        uint32_t reason;
    };
    const Case cases[] = {
        {"invisible singer name", [](EventStateCopy& c) { c.singers[0].name = " \t\x01"; }, 10},
        {"queued song not in the library", [](EventStateCopy& c) { c.queue[0].song.path = "/gone.mp3"; }, 10},
        {"playing without a current performance", [](EventStateCopy& c) { c.playbackState = 1; }, 10},
        {"10001 singers", [](EventStateCopy& c) { c.singers.resize(10001, c.singers[0]); }, 9},
        {"history id at its counter", [](EventStateCopy& c) { c.nextHistoryEntryId = 1; }, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one change from reaching the next and leaves the
        // library as it was.
        EventStateCopy copy = library.copyEventState();
        c.change(copy);
        BoundaryRejectionReport report;
        {
            // The inner block ends the scope before the report is read. Each case has its own
            // report, so rejected is 1 and not a running total.
            BoundaryRejectionScope scope(report);
            EXPECT_FALSE(admitEventState(copy, library));
        }
        EXPECT_EQ(report.rejected, 1u);
        EXPECT_EQ(report.first.target, 42u);
        EXPECT_EQ(report.first.reason, c.reason);
    }
    // A finished song that left the library still counts when it has a path and a title.
    EventStateCopy copy = library.copyEventState();
    // Unlike the queued song with the same path in the table above, which is refused because a
    // queued song must be in the library.
    copy.history[0].song.path = "/gone.mp3";
    EXPECT_TRUE(admitEventState(copy, library));
    copy.history[0].song.title.clear();
    EXPECT_FALSE(admitEventState(copy, library));  // outside a scope: refused, nothing recorded
}

// The limits are inclusive: 10000 and 100000 pass, one more of either is refused. The report
// counts both refusals, but first keeps the earlier one, so its numbers are 10001 against 10000.
TEST_F(EventStateAdmission, CountLimitsComeFirst) {
    BoundaryRejectionReport report;
    {
        BoundaryRejectionScope scope(report);
        EXPECT_FALSE(admitRotationCounts(10001, 0, std::nullopt));
        EXPECT_FALSE(admitRotationCounts(1, 100001, 0));
        EXPECT_TRUE(admitRotationCounts(10000, 100000, 100000));
    }
    EXPECT_EQ(report.rejected, 2u);
    EXPECT_EQ(report.first.length, 10001u);
    EXPECT_EQ(report.first.expected, 10000u);
    EXPECT_EQ(report.first.actual, 10001u);
}

// The capacity is held between 1 and 512. A single remaining entry is not evicted whatever its
// size; with two, 134217728 still fits and one more does not. saturatingSize adds a product to a
// base, 10 + 3 * 4 = 22, and stops at UINT64_MAX whether the product overflows or, as in the last
// line, the sum does.
TEST(HistoryLimits, SizingRules) {
    EXPECT_EQ(historyCapacity(0), 1u);
    EXPECT_EQ(historyCapacity(513), 512u);
    EXPECT_EQ(historyCapacity(100), 100u);
    EXPECT_FALSE(historyShouldEvict(1, UINT64_MAX));
    EXPECT_FALSE(historyShouldEvict(2, 134217728));
    EXPECT_TRUE(historyShouldEvict(2, 134217729));
    EXPECT_EQ(saturatingSize(10, 3, 4), 22u);
    EXPECT_EQ(saturatingSize(0, UINT64_MAX / 2, 3), UINT64_MAX);
    EXPECT_EQ(saturatingSize(UINT64_MAX, 0, 9), UINT64_MAX);
    EXPECT_EQ(saturatingSize(UINT64_MAX - 1, 1, 2), UINT64_MAX);
}

}  // namespace
}  // namespace zarn::core
