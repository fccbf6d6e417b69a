/*
 * Checks two steps of singer rotation: turning a linked chain of ids into a list, and choosing who
 * sings next. Each is exercised through a C entry that fills the caller's buffers and through a
 * C++ function that records refusals in the active report. The C++ side signals a refusal
 * differently for each: an empty optional for the order, an exception for the step. On the C side
 * a refusal must leave the output buffers untouched, which the tests detect with filler values.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "boundary/boundary_rejection.h"
#include "state/rotation_order.h"
#include "state/rotation_step.h"
#include "zarn/state.h"

namespace zarn::core {
namespace {

// The first link is the head and names no singer, so the output holds one id fewer than there are
// links. The conditional keeps an empty list from wrapping the size. The filler -7 shows later
// whether a refused call wrote anything.
AdmissionResult order(const std::vector<zarn_rotation_link>& links, std::vector<int32_t>& out) {
    out.assign(links.empty() ? 0 : links.size() - 1, -7);
    std::vector<uint8_t> scratch(links.size() + 1);
    return zarn_lib_rotation_order(links.data(), links.size(), out.data(), out.size(), scratch.data(),
                                   scratch.size());
}

// Each link is an id and the id after it, sorted by id, with the head at id 0 and a next of 0
// ending the chain. {0, 9}, {5, 0}, {9, 5} reads 0 to 9 to 5 to 0, giving the order 9, 5.
TEST(RotationOrder, FollowsTheChain) {
    struct Case {
        const char* name;
        std::vector<zarn_rotation_link> links;
        uint32_t reason;
        std::vector<int32_t> order;
        // Left at 0, these are not compared.
        uint64_t expected = 0, actual = 0;
    };
    // A complete chain is not enough: unsorted links are refused although they could be followed.
    // In the row with a link off the chain, four links promise three singers but the walk reaches
    // two, hence expected 3 and actual 2.
    const std::vector<Case> cases = {
        {"two singers", {{0, 9}, {5, 0}, {9, 5}}, 0, {9, 5}},
        {"in id order", {{0, 5}, {5, 9}, {9, 0}}, 0, {5, 9}},
        {"empty rotation", {{0, 0}}, 0, {}},
        {"cycle", {{0, 5}, {5, 9}, {9, 5}}, 10, {}},
        {"link off the chain", {{0, 5}, {5, 9}, {9, 0}, {12, 0}}, 10, {}, 3, 2},
        {"missing id", {{0, 5}, {5, 7}, {9, 0}}, 10, {}},
        {"not sorted", {{0, 9}, {9, 5}, {5, 0}}, 10, {}},
        {"head is not 0", {{3, 5}, {5, 0}}, 10, {}},
        {"negative next", {{0, 5}, {5, -1}}, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> out;
        AdmissionResult r = order(c.links, out);
        EXPECT_EQ(r.reason, c.reason);
        if (c.reason == 0) EXPECT_EQ(out, c.order);
        else {
            for (int32_t id : out) EXPECT_EQ(id, -7);  // nothing written on refusal
            if (c.expected != 0) {
                EXPECT_EQ(r.expected, c.expected);
                EXPECT_EQ(r.actual, c.actual);
            }
        }
    }
}

// Close ids are found through a table by id, ids far apart by searching
// the sorted links: both must answer alike.
TEST(RotationOrder, FarApartIdsGiveTheSameAnswers) {
    const std::vector<std::vector<zarn_rotation_link>> chains = {
        {{0, 9}, {5, 0}, {9, 5}},
        {{0, 5}, {5, 9}, {9, 5}},
        {{0, 5}, {5, 9}, {9, 0}, {12, 0}},
        {{0, 5}, {5, 7}, {9, 0}},
        {{0, 5}, {5, 50}, {9, 0}},
        {{0, 0}, {5, 0}},
    };
    // Scaling keeps 0 at 0 and preserves the sort order, so the shape of each chain is unchanged.
    // The largest id used, 50, becomes 500000000, which still fits in 32 bits.
    const int32_t spread = 10000000;
    for (const auto& close : chains) {
        std::vector<zarn_rotation_link> far = close;
        for (zarn_rotation_link& link : far) {
            link.id *= spread;
            link.next *= spread;
        }
        std::vector<int32_t> closeOrder, farOrder;
        AdmissionResult a = order(close, closeOrder), b = order(far, farOrder);
        SCOPED_TRACE("chain headed by " + std::to_string(close[0].next));
        EXPECT_EQ(a.reason, b.reason);
        EXPECT_EQ(a.offset, b.offset);
        EXPECT_EQ(a.actual, b.actual);
        // Only real ids are scaled back. Dividing the filler -7 would give 0 and make refused
        // chains look different.
        for (int32_t& id : farOrder)
            if (id > 0) id /= spread;
        EXPECT_EQ(closeOrder, farOrder);
        if (a.reason == 0) {
            auto ordered = orderRotation(far);
            ASSERT_TRUE(ordered.has_value());
            EXPECT_EQ(ordered->size(), far.size() - 1);
        }
    }
}

TEST(RotationOrder, BuffersAndCounts) {
    // A valid chain with one singer, so each call below is refused for the argument it gets wrong.
    zarn_rotation_link links[] = {{0, 5}, {5, 0}};
    int32_t out[1];
    uint8_t scratch[2];
    // Even an empty rotation has its head link, so a count of zero is an error and not an empty
    // result.
    EXPECT_EQ(zarn_lib_rotation_order(links, 0, out, 1, scratch, 2).reason, 9u);
    EXPECT_EQ(zarn_lib_rotation_order(links, 2, out, 0, scratch, 2).reason, 8u);
    EXPECT_EQ(zarn_lib_rotation_order(links, 2, out, 1, scratch, 1).reason, 8u);
    EXPECT_EQ(zarn_lib_rotation_order(nullptr, 2, out, 1, scratch, 2).reason, 1u);
    EXPECT_EQ(zarn_lib_rotation_order(links, 2, out, 1, nullptr, 2).reason, 1u);
    // The output lies over the links, so writing the order would alter the chain being followed.
    EXPECT_EQ(zarn_lib_rotation_order(links, 2, reinterpret_cast<int32_t*>(links), 1, scratch, 2).reason, 1u);
}

TEST(RotationOrder, CoreSideRecordsRefusals) {
    BoundaryRejectionReport report;
    {
        BoundaryRejectionScope scope(report);
        // One link more than the limit of 100002. The links are also all duplicates of the head,
        // yet the recorded reason is 9, so the count is judged before the contents.
        std::vector<zarn_rotation_link> tooMany(100003, zarn_rotation_link{0, 0});
        EXPECT_FALSE(orderRotation(tooMany).has_value());
        EXPECT_FALSE(orderRotation({{0, 5}, {5, 5}}).has_value());
        auto good = orderRotation({{0, 9}, {5, 0}, {9, 5}});
        ASSERT_TRUE(good.has_value());
        EXPECT_EQ(*good, (std::vector<int32_t>{9, 5}));
    }
    // The successful call adds nothing. Both refusals are counted, but the details kept are those
    // of the first one. The per-target array starts at 0 while targets start at 1, hence the
    // subtraction.
    EXPECT_EQ(report.rejected, 2u);
    EXPECT_EQ(report.byTarget[44 - 1], 2u);
    EXPECT_EQ(report.first.target, 44u);
    EXPECT_EQ(report.first.reason, 9u);
    EXPECT_EQ(report.first.expected, 100002u);
    EXPECT_EQ(report.first.actual, 100003u);
}

// Entries are examined in the given order and the current singer is considered only after the
// others. Skipped singers passed on the way are collected, and 0 means that nobody can sing.
TEST(RotationStep, PicksTheNextSinger) {
    using S = RotationState;
    auto entry = [](int32_t id, S state, bool active = true) {
        return RotationStepEntry{id, active, static_cast<int32_t>(state)};
    };
    struct Case {
        const char* name;
        std::vector<RotationStepEntry> entries;
        int32_t current;
        int32_t next;
        std::vector<int32_t> skipped;
    };
    // In the first row the search stops at 3, so skipped singer 4 behind it is not collected. When
    // nobody is ready, both 1 and the current singer 5 end up in the skipped list.
    const std::vector<Case> cases = {
        {"skipped, away, ready, skipped", {entry(1, S::Skipped), entry(2, S::Away), entry(3, S::Ready), entry(4, S::Skipped)}, 9, 3, {1}},
        {"only the current singer is ready", {entry(1, S::Away), entry(5, S::Ready), entry(2, S::Away)}, 5, 5, {}},
        {"all away", {entry(1, S::Away), entry(2, S::Away)}, 1, 0, {}},
        {"inactive ready ignored", {entry(1, S::Ready, false), entry(2, S::Ready)}, 9, 2, {}},
        {"current skipped collected in the second pass", {entry(1, S::Skipped), entry(5, S::Skipped)}, 5, 0, {1, 5}},
        {"empty", {}, 3, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RotationStepResult result = planRotationStep(c.entries, c.current);
        EXPECT_EQ(result.nextSingerId, c.next);
        EXPECT_EQ(result.skippedIds, c.skipped);
    }
}

TEST(RotationStep, RefusalsThrowAndRecord) {
    BoundaryRejectionReport report;
    {
        BoundaryRejectionScope scope(report);
        // State 3 in the second entry is out of range, so the recorded offset is 1, the index of
        // that entry. Id 0 is refused next, as it stands for "nobody" in the result.
        EXPECT_THROW(planRotationStep({{1, true, 0}, {2, true, 3}}, 1), std::invalid_argument);
        EXPECT_THROW(planRotationStep({{0, true, 0}}, 1), std::invalid_argument);
        std::vector<RotationStepEntry> many(10001, RotationStepEntry{1, true, 0});
        EXPECT_THROW(planRotationStep(many, 1), std::invalid_argument);
    }
    EXPECT_EQ(report.byTarget[39 - 1], 3u);
    EXPECT_EQ(report.first.reason, 10u);
    EXPECT_EQ(report.first.offset, 1u);

    // The entry itself: a short skipped buffer is refused and nothing is written.
    zarn_rotation_entry entries[] = {{1, 1, 2}, {2, 1, 2}, {3, 1, 0}};
    int32_t skipped[1] = {-1};
    int32_t next = -1;
    uint64_t count = 99;
    AdmissionResult r = zarn_lib_rotation_step(entries, 3, 9, skipped, 1, &next, &count);
    EXPECT_EQ(r.reason, 8u);
    EXPECT_EQ(r.expected, 2u);
    EXPECT_EQ(next, -1);
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(skipped[0], -1);
    // The C structure holds the active flag as a number, so values other than 0 and 1 are possible
    // and must be refused here.
    zarn_rotation_entry badActive[] = {{1, 2, 0}};
    EXPECT_EQ(zarn_lib_rotation_step(badActive, 1, 9, skipped, 1, &next, &count).reason, 10u);
    EXPECT_EQ(zarn_lib_rotation_step(entries, 3, 9, skipped, 1, nullptr, &count).reason, 1u);
}

}  // namespace
}  // namespace zarn::core
