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

// Adds two helpers to the two-singer setup: one that owns a captured snapshot and one that
// produces a finished performance.
class EventSnapshotTest : public TwoSingerFixture {
protected:
    // The shared pointer frees the snapshot through its own C function and lets reader threads
    // share ownership. The check is an EXPECT because a fatal gtest assertion can't be used in a
    // function that returns a value.
    SnapshotPtr capture() {
        SnapshotPtr snapshot(zarn_core_capture_event_snapshot(core), zarn_event_snapshot_free);
        EXPECT_TRUE(snapshot);
        return snapshot;
    }
    // Queues a song, loads it and finishes it, which adds one history entry and leaves nothing
    // current. Call it with nothing loaded, since activation would put a loaded performance back
    // into the queue.
    void perform(int32_t songId, int32_t singerId) {
        ASSERT_EQ(zarn_core_activate_queue_entry(core, enqueue(songId, singerId)), 1);
        ASSERT_EQ(zarn_core_advance(core), 1);
    }
};

// Sets up one finished, one queued and one current performance, captures them, and then destroys
// the core. Whatever is read afterwards must come from the snapshot's own memory.
TEST_F(EventSnapshotTest, CopiesTheEventAndKeepsItThroughReset) {
    perform(s, a);
    int32_t queued = enqueue(t, b);
    int32_t partners[] = {a};
    ASSERT_EQ(zarn_core_set_queue_entry_partners(core, queued, partners, 1, "Gail"), 1);
    ASSERT_EQ(zarn_core_activate_queue_entry(core, enqueue(s, b)), 1);
    SnapshotPtr snapshot = capture();
    zarn_core_reset_event(core);
    zarn_core_free(core);
    // The freed handle is cleared so that nothing later can use it.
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
    // Slot 0 holds the singer partner A, so the guest follows in slot 1 with id -1.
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

// With one queue entry and one history entry, position 1 is the first one out of range in both
// lists. Nothing is current, because the finished performance was unloaded.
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
    // The accessors run while this table is being built. The loop below just reports the stored
    // answers, with the row's name for a failure.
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
    // A null handle reads as an empty snapshot, capturing from a null core gives null, and freeing
    // null does nothing, so callers can pass on a failed capture.
    EXPECT_EQ(zarn_event_snapshot_queue_count(nullptr), 0u);
    EXPECT_EQ(zarn_event_snapshot_history_count(nullptr), 0u);
    EXPECT_EQ(zarn_core_capture_event_snapshot(nullptr), nullptr);
    zarn_event_snapshot_free(nullptr);
}

// Copying a long history for each capture would be costly, so snapshots share one copy until the
// history changes.
TEST_F(EventSnapshotTest, HistoryIsSharedUntilItChanges) {
    perform(s, a);
    SnapshotPtr first = capture();
    enqueue(t, b);  // not a history change
    SnapshotPtr second = capture();
    // Equal pointers show that the copy was reused; equal contents alone wouldn't prove it. The
    // queue is still copied separately, as the counts 0 and 1 show.
    EXPECT_EQ(first->history.get(), second->history.get());
    EXPECT_EQ(zarn_event_snapshot_queue_count(first.get()), 0u);
    EXPECT_EQ(zarn_event_snapshot_queue_count(second.get()), 1u);

    perform(t, b);
    SnapshotPtr third = capture();
    EXPECT_NE(third->history.get(), second->history.get());
    // The new history went into a separate copy, so the first snapshot still counts one entry
    // while the third counts two.
    EXPECT_EQ(zarn_event_snapshot_history_count(first.get()), 1u);
    EXPECT_EQ(zarn_event_snapshot_history_count(third.get()), 2u);

    ASSERT_EQ(zarn_core_restore_history_entry(core, s, a, "", 1.0), 1);
    // The temporary snapshot lives until the end of the full expression, long enough for the count
    // to be read from it.
    EXPECT_EQ(zarn_event_snapshot_history_count(capture().get()), 3u) << "a restore is a history change";
}

// The flat copy against the context's own records right after the capture:
// every text and id of every entry, whatever its length (long texts outgrow
// the first text block), after edits that reorder, rename and re-partner.
TEST_F(EventSnapshotTest, FlatCopyHoldsEveryFieldOfEveryEntry) {
    std::vector<int32_t> songs;
    for (int n = 0; n < 30; ++n) {
        // Path padding grows by 97 characters per song, up to 2813 for the last one, while each
        // third title is a single letter. Short and long texts therefore alternate in the copy,
        // which would expose wrong offsets or lengths.
        const std::string path = "/media/" + std::string(static_cast<size_t>(n) * 97, 'p') + std::to_string(n) + ".mp3";
        const std::string title = n % 3 == 0 ? "T" : "Title " + std::string(static_cast<size_t>(n) * 11, 't');
        const char* provider = n % 4 == 0 ? "SC" : nullptr;
        const int32_t id = zarn_core_add_song_file(core, path.c_str(), title.c_str(), "Ärtist", "mp3", provider);
        ASSERT_GT(id, 0) << n;
        songs.push_back(id);
    }
    std::vector<int32_t> singers{a, b};
    for (int n = 0; n < 12; ++n)
        singers.push_back(singer(("Singer with a long name " + std::string(static_cast<size_t>(n) * 40, 'n')).c_str()));
    std::vector<int32_t> entries;
    // The 90 entries cycle through 30 songs and 14 singers, so texts repeat across entries in
    // different pairings.
    for (int n = 0; n < 90; ++n) entries.push_back(enqueue(songs[static_cast<size_t>(n % 30)], singers[static_cast<size_t>(n % 14)]));
    const int32_t partners[] = {singers[3], singers[5]};
    // Entry 7 gets two singers and a guest in slots 0 to 2, and entry 40 a single partner. The
    // rename below changes the singer in slot 1 of entry 7 after that slot was filled.
    ASSERT_EQ(zarn_core_set_queue_entry_partners(core, entries[7], partners, 2, "Guest of honour, a long name indeed"), 1);
    ASSERT_EQ(zarn_core_set_queue_entry_partners(core, entries[40], partners, 1, nullptr), 1);
    ASSERT_EQ(zarn_core_move_queue_entry_to_top(core, entries[60]), 1);
    ASSERT_EQ(zarn_core_remove_queue_entry(core, entries[10]), 1);
    ASSERT_EQ(zarn_core_rename_singer(core, singers[5], "Renamed"), 1);
    // Loads the entry with the most partners, so the current performance is checked with filled
    // slots too. After this and the removal, 88 of the 90 entries are queued.
    ASSERT_EQ(zarn_core_activate_queue_entry(core, entries[7]), 1);

    SnapshotPtr snapshot = capture();
    const zarn_event_snapshot* sn = snapshot.get();
    // Refers to the live records, not to a copy, so the context must not change between the
    // capture and the comparisons.
    const LibraryState& live = state();
    ASSERT_EQ(zarn_event_snapshot_singer_count(sn), live.singers.size());
    for (size_t n = 0; n < live.singers.size(); ++n) {
        zarn_partner singer{};
        ASSERT_EQ(zarn_event_snapshot_singer(sn, static_cast<int32_t>(n), &singer), 1);
        EXPECT_EQ(singer.singerId, live.singers[n].id);
        EXPECT_EQ(singer.name, live.singers[n].name);
    }
    // Compares one live entry with its view. The partner and member readers are passed in because
    // the queue and the current performance use different accessors, the first of which also needs
    // a position.
    const auto expectEntry = [&](const QueueEntry& entry, const zarn_performance_view& view, auto partner, auto member) {
        EXPECT_EQ(view.entryId, entry.id);
        EXPECT_EQ(view.singerId, entry.singerId);
        EXPECT_EQ(view.songId, entry.song.id);
        // The live side is a std::string, so this compares the characters and not the pointers.
        // The same holds for the text fields below.
        EXPECT_EQ(view.singerName, entry.singerName);
        EXPECT_EQ(view.title, entry.song.title);
        EXPECT_EQ(view.artist, entry.song.artist);
        EXPECT_EQ(view.path, entry.song.path);
        EXPECT_EQ(view.cdgPath, entry.song.cdgPath);
        EXPECT_EQ(view.ruzazidProvider, entry.song.ruzazidProvider);
        for (int32_t slot = 0; slot < 4; ++slot) {
            zarn_partner out{};
            // A slot counts as filled if it has an id or a name. For an empty slot the reader must
            // answer 0, and the loop moves on without looking at the output.
            const bool present = entry.partnerIds[static_cast<size_t>(slot)] != 0 ||
                                 !entry.partnerNames[static_cast<size_t>(slot)].empty();
            ASSERT_EQ(partner(slot, out), present ? 1 : 0) << slot;
            if (!present) continue;
            EXPECT_EQ(out.singerId, entry.partnerIds[static_cast<size_t>(slot)]);
            EXPECT_EQ(out.name, entry.partnerNames[static_cast<size_t>(slot)]);
        }
        zarn_zip_member out{};
        // Member 1 is the graphics file of the archive. A song without an archive identity must
        // answer 0 here.
        ASSERT_EQ(member(1, out), entry.song.zipIdentity ? 1 : 0);
        if (entry.song.zipIdentity) {
            EXPECT_EQ(out.name, entry.song.zipIdentity->graphics.name);
            EXPECT_EQ(out.crc32, entry.song.zipIdentity->graphics.crc32);
        }
    };
    ASSERT_EQ(zarn_event_snapshot_queue_count(sn), live.queue.size());
    for (size_t n = 0; n < live.queue.size(); ++n) {
        SCOPED_TRACE(n);
        const auto i = static_cast<int32_t>(n);
        zarn_performance_view view{};
        ASSERT_EQ(zarn_event_snapshot_queue_entry(sn, i, &view), 1);
        expectEntry(live.queue[n], view,
                    [&](int32_t slot, zarn_partner& out) { return zarn_event_snapshot_queue_partner(sn, i, slot, &out); },
                    [&](int32_t m, zarn_zip_member& out) { return zarn_event_snapshot_queue_archive_member(sn, i, m, &out); });
    }
    ASSERT_TRUE(live.current.has_value());
    zarn_performance_view view{};
    ASSERT_EQ(zarn_event_snapshot_current(sn, &view), 1);
    expectEntry(*live.current, view,
                [&](int32_t slot, zarn_partner& out) { return zarn_event_snapshot_current_partner(sn, slot, &out); },
                [&](int32_t m, zarn_zip_member& out) { return zarn_event_snapshot_current_archive_member(sn, m, &out); });
    EXPECT_STREQ(view.singerName, live.current->singerName.c_str());
    zarn_partner guest{};
    // Slots 0 and 1 hold the two singers, so the guest sits in slot 2.
    ASSERT_EQ(zarn_event_snapshot_current_partner(sn, 2, &guest), 1);
    EXPECT_STREQ(guest.name, "Guest of honour, a long name indeed");
}

// The recovery writer's pattern: the owner captures and keeps changing the
// context while other threads read earlier snapshots without a lock.
TEST_F(EventSnapshotTest, ReadersOnOtherThreadsSeeAnUnchangingCopy) {
    // Gives the first snapshot 50 history entries, alternating between the two singers and songs,
    // so the readers have enough to walk through while the owner goes on.
    for (int i = 0; i < 50; ++i) perform(i % 2 ? s : t, i % 2 ? a : b);
    std::vector<SnapshotPtr> snapshots;
    std::atomic<bool> failed{false};
    std::vector<std::thread> readers;
    for (int round = 0; round < 8; ++round) {
        SnapshotPtr snapshot = capture();
        const uint64_t count = zarn_event_snapshot_history_count(snapshot.get());
        // The snapshot is captured by value, so each thread keeps its copy alive after the round's
        // own pointer is gone. The flag is shared by reference and is atomic because several
        // readers may set it at once.
        readers.emplace_back([snapshot, count, &failed] {
            // Repeated passes make it likely that reads overlap the changes below. A count that
            // differs, an entry that can't be read or an empty singer name means the snapshot did
            // not stay as it was captured.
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
        // From here the owner changes what the running reader's snapshot was made from: it adds to
        // the history, resets the event and builds new performances for the next round.
        perform(s, a);
        zarn_core_reset_event(core);
        // The reset removes the event's singers, so A is added again and the id is stored for the
        // performances that follow.
        a = singer("A");
        for (int i = 0; i < 10; ++i) perform(t, a);
    }
    // The threads must be joined before the flag is checked and before it goes out of scope.
    // Destroying a std::thread that is still joinable would also end the program.
    for (std::thread& reader : readers) reader.join();
    EXPECT_FALSE(failed);
}

}  // namespace
}  // namespace zarn::core::testing
