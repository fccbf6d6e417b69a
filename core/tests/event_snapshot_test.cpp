// Event snapshots: what a capture copies, the shared history copy, and
// readers on other threads while the owner keeps changing the context.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core_fixture.h"
#include "snapshot/event_snapshot.h"
#include "zarn/history.h"
#include "zarn/snapshot.h"

namespace zarn::core::testing {
namespace {

using SnapshotPtr = std::shared_ptr<zarn_event_snapshot>;

class EventSnapshotTest : public TwoSingerFixture {
protected:
    SnapshotPtr capture() {
        SnapshotPtr snapshot(zarn_core_capture_event_snapshot(core), zarn_event_snapshot_free);
        EXPECT_TRUE(snapshot);
        return snapshot;
    }
    void perform(int32_t songId, int32_t singerId) {
        ASSERT_EQ(zarn_core_activate_queue_entry(core, enqueue(songId, singerId)), 1);
        ASSERT_EQ(zarn_core_advance(core), 1);
    }
};

TEST_F(EventSnapshotTest, CopiesTheEventAndKeepsItThroughReset) {
    perform(s, a);
    int32_t queued = enqueue(t, b);
    int32_t partners[] = {a};
    ASSERT_EQ(zarn_core_set_queue_entry_partners(core, queued, partners, 1, "Gail"), 1);
    ASSERT_EQ(zarn_core_activate_queue_entry(core, enqueue(s, b)), 1);
    SnapshotPtr snapshot = capture();
    zarn_core_reset_event(core);
    zarn_core_free(core);
    core = nullptr;

    const zarn_event_snapshot* sn = snapshot.get();
    ASSERT_EQ(zarn_event_snapshot_singer_count(sn), 2u);
    zarn_partner singer{};
    ASSERT_EQ(zarn_event_snapshot_singer(sn, 1, &singer), 1);
    EXPECT_EQ(singer.singerId, b);
    EXPECT_STREQ(singer.name, "B");

    ASSERT_EQ(zarn_event_snapshot_queue_count(sn), 1u);
    zarn_performance_view view{};
    ASSERT_EQ(zarn_event_snapshot_queue_entry(sn, 0, &view), 1);
    EXPECT_EQ(view.entryId, queued);
    EXPECT_STREQ(view.singerName, "B");
    EXPECT_STREQ(view.title, "t");
    zarn_partner partner{};
    ASSERT_EQ(zarn_event_snapshot_queue_partner(sn, 0, 0, &partner), 1);
    EXPECT_EQ(partner.singerId, a);
    ASSERT_EQ(zarn_event_snapshot_queue_partner(sn, 0, 1, &partner), 1);
    EXPECT_EQ(partner.singerId, -1);
    EXPECT_STREQ(partner.name, "Gail");
    EXPECT_EQ(zarn_event_snapshot_queue_partner(sn, 0, 2, &partner), 0) << "an empty slot";

    ASSERT_EQ(zarn_event_snapshot_current(sn, &view), 1);
    EXPECT_EQ(view.singerId, b);
    ASSERT_EQ(zarn_event_snapshot_history_count(sn), 1u);
    zarn_history_view history{};
    ASSERT_EQ(zarn_event_snapshot_history_entry(sn, 0, &history), 1);
    EXPECT_EQ(history.songId, s);
    EXPECT_GT(history.playedAt, 0.0);
}

TEST_F(EventSnapshotTest, AccessorsRefuseWhatIsNotThere) {
    perform(s, a);
    enqueue(t, b);
    SnapshotPtr snapshot = capture();
    const zarn_event_snapshot* sn = snapshot.get();
    zarn_performance_view view{};
    zarn_history_view history{};
    zarn_partner partner{};
    zarn_zip_member member{};
    struct Case {
        const char* name;
        int answer;
    };
    const std::vector<Case> cases = {
        {"current when nothing was current", zarn_event_snapshot_current(sn, &view)},
        {"current partner then", zarn_event_snapshot_current_partner(sn, 0, &partner)},
        {"current member then", zarn_event_snapshot_current_archive_member(sn, 0, &member)},
        {"queue position equal to the count", zarn_event_snapshot_queue_entry(sn, 1, &view)},
        {"negative queue position", zarn_event_snapshot_queue_entry(sn, -1, &view)},
        {"null out view", zarn_event_snapshot_queue_entry(sn, 0, nullptr)},
        {"history position equal to the count", zarn_event_snapshot_history_entry(sn, 1, &history)},
        {"member of a song without identity", zarn_event_snapshot_queue_archive_member(sn, 0, 0, &member)},
        {"member index 2", zarn_event_snapshot_history_archive_member(sn, 0, 2, &member)},
        {"partner slot -1", zarn_event_snapshot_history_partner(sn, 0, -1, &partner)},
        {"null snapshot", zarn_event_snapshot_singer(nullptr, 0, &partner)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.answer, 0) << c.name;
    EXPECT_EQ(zarn_event_snapshot_queue_count(nullptr), 0u);
    EXPECT_EQ(zarn_event_snapshot_history_count(nullptr), 0u);
    EXPECT_EQ(zarn_core_capture_event_snapshot(nullptr), nullptr);
    zarn_event_snapshot_free(nullptr);
}

TEST_F(EventSnapshotTest, HistoryIsSharedUntilItChanges) {
    perform(s, a);
    SnapshotPtr first = capture();
    enqueue(t, b);  // not a history change
    SnapshotPtr second = capture();
    EXPECT_EQ(first->history.get(), second->history.get());
    EXPECT_EQ(zarn_event_snapshot_queue_count(first.get()), 0u);
    EXPECT_EQ(zarn_event_snapshot_queue_count(second.get()), 1u);

    perform(t, b);
    SnapshotPtr third = capture();
    EXPECT_NE(third->history.get(), second->history.get());
    EXPECT_EQ(zarn_event_snapshot_history_count(first.get()), 1u);
    EXPECT_EQ(zarn_event_snapshot_history_count(third.get()), 2u);

    ASSERT_EQ(zarn_core_restore_history_entry(core, s, a, "", 1.0), 1);
    EXPECT_EQ(zarn_event_snapshot_history_count(capture().get()), 3u) << "a restore is a history change";
}

// The recovery writer's pattern: the owner captures and keeps changing the
// context while other threads read earlier snapshots without a lock.
TEST_F(EventSnapshotTest, ReadersOnOtherThreadsSeeAnUnchangingCopy) {
    for (int i = 0; i < 50; ++i) perform(i % 2 ? s : t, i % 2 ? a : b);
    std::vector<SnapshotPtr> snapshots;
    std::atomic<bool> failed{false};
    std::vector<std::thread> readers;
    for (int round = 0; round < 8; ++round) {
        SnapshotPtr snapshot = capture();
        const uint64_t count = zarn_event_snapshot_history_count(snapshot.get());
        readers.emplace_back([snapshot, count, &failed] {
            for (int pass = 0; pass < 200; ++pass) {
                if (zarn_event_snapshot_history_count(snapshot.get()) != count) failed = true;
                for (uint64_t n = 0; n < count; ++n) {
                    zarn_history_view view{};
                    if (zarn_event_snapshot_history_entry(snapshot.get(), static_cast<int32_t>(n), &view) != 1 ||
                        std::string(view.singerName).empty())
                        failed = true;
                }
            }
        });
        perform(s, a);
        zarn_core_reset_event(core);
        a = singer("A");
        for (int i = 0; i < 10; ++i) perform(t, a);
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_FALSE(failed);
}

}  // namespace
}  // namespace zarn::core::testing
