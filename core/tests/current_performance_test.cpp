/*
 * Drives the performance that is loaded in a karaoke core through its life: loading from the queue
 * or directly, playing, finishing into the history, going back, and returning to the queue. The
 * tests act mainly through the C functions on the shared `core` handle, then compare return values
 * with the records behind `state()` and the order from `queueIds()`. Most scenarios follow one
 * path: an entry leaves the queue, becomes current, and ends in the history or back in the queue.
 * Revision counters are read just before a call, so that the checks measure that call alone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "core_fixture.h"

namespace zarn::core {
namespace {

class CurrentPerformance : public testing::TwoSingerFixture {
protected:
    // Gives seconds since the epoch as a double, the unit `playedAt` is compared in, so a test can
    // bracket a recorded time between two readings.
    double now() const {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    }
};

// Activation swaps rather than drops. The queue starts as b1, a1, a2; loading a1 leaves b1, a2,
// and loading a2 then puts a1 in front of everyone, including B's b1, not just ahead of A's own
// songs. Playback was running on a1, so the swap must also end in "stopped".
TEST_F(CurrentPerformance, ActivatePutsTheOldOneAtTheHeadOfTheWholeQueue) {
    int32_t b1 = enqueue(s, b), a1 = enqueue(t, a), a2 = enqueue(s, a);
    ASSERT_EQ(zarn_core_activate_queue_entry(core, a1), 1);
    ASSERT_EQ(zarn_core_play(core), 1);
    ASSERT_EQ(zarn_core_activate_queue_entry(core, a2), 1);
    EXPECT_EQ(queueIds(), (std::vector<int32_t>{a1, b1}));
    EXPECT_EQ(state().current->id, a2);
    EXPECT_STREQ(zarn_core_playback_status(core), "stopped");
    uint64_t revision = zarn_core_queue_revision(core);
    // Id 99 belongs to no entry. The refused call still raises the queue revision by one, so a
    // changed revision does not prove that the queue changed.
    EXPECT_EQ(zarn_core_activate_queue_entry(core, 99), 0);
    EXPECT_EQ(zarn_core_queue_revision(core), revision + 1);
}

// Follows one performance into the history. The queued song is there to show that finishing the
// current one neither consumes nor loads it.
TEST_F(CurrentPerformance, AdvanceRecordsTheFinishedPerformance) {
    EXPECT_EQ(zarn_core_advance(core), 0);
    EXPECT_TRUE(state().history.empty());
    enqueue(t, a);
    // Loads B with song s directly, without going through the queue, so the entry queued for A
    // stays where it is.
    ASSERT_EQ(zarn_core_restore_current(core, s, b), 1);
    int32_t partner = a;
    ASSERT_EQ(zarn_core_set_current_partners(core, s, b, &partner, 1, "Guest"), 1);
    double before = now();
    uint64_t history = state().historyRevision;
    ASSERT_EQ(zarn_core_advance(core), 1);
    ASSERT_EQ(state().history.size(), 1u);
    const HistoryEntry& done = state().history.back();
    EXPECT_EQ(done.id, 1);
    EXPECT_EQ(done.singerId, b);
    EXPECT_EQ(done.song.id, s);
    // The singer partner A takes slot 0, so the guest lands in slot 1, where the id -1 marks a
    // name that has no singer record.
    EXPECT_EQ(done.partnerIds[1], -1);
    EXPECT_EQ(done.partnerNames[1], "Guest");
    // A millisecond of slack on both sides absorbs rounding when clock readings are turned into
    // doubles.
    EXPECT_GE(done.playedAt, before - 0.001);
    EXPECT_LE(done.playedAt, now() + 0.001);
    EXPECT_EQ(state().historyRevision, history + 1);
    EXPECT_EQ(zarn_core_current_song_id(core), 0);
    EXPECT_EQ(zarn_core_queue_count(core), 1);  // advance alone loads nothing
}

// Fills the history to its limit with ids 1 to 100000, then finishes one more performance. The new
// entry gets id 100001 and the oldest, id 1, drops out, so the size stays at 100000 and the front
// becomes id 2.
TEST_F(CurrentPerformance, HistoryKeepsTheNewestHundredThousand) {
    for (int i = 0; i < 100000; ++i) {
        HistoryEntry e;
        e.singerId = a;
        ASSERT_TRUE(state().appendHistory(e));
    }
    ASSERT_EQ(zarn_core_restore_current(core, s, a), 1);
    ASSERT_EQ(zarn_core_advance(core), 1);
    EXPECT_EQ(state().history.size(), 100000u);
    EXPECT_EQ(state().history.front().id, 2);
    EXPECT_EQ(state().history.back().id, 100001);
    // An exhausted history id refuses the advance and keeps the performance loaded.
    state().nextHistoryEntryId = std::numeric_limits<int32_t>::max();
    // With the id counter at the top of int32_t there is no room to count on. The advance must
    // fail before it unloads anything, or the finished performance would be lost from both places.
    ASSERT_EQ(zarn_core_restore_current(core, t, a), 1);
    EXPECT_EQ(zarn_core_advance(core), 0);
    EXPECT_EQ(zarn_core_current_song_id(core), t);
}

// Finishing and loading happen in one call here. The first call records A's song and loads b1; the
// second records b1 and finds nothing to load. The false answer therefore speaks of the loading,
// not of the recording.
TEST_F(CurrentPerformance, AdvanceToNextQueued) {
    int32_t b1 = enqueue(s, b);
    ASSERT_EQ(zarn_core_restore_current(core, t, a), 1);
    EXPECT_TRUE(state().advanceToNextQueued());
    EXPECT_EQ(state().current->id, b1);
    EXPECT_EQ(state().history.size(), 1u);
    // With an empty queue the finished one is still recorded, and the answer is false.
    EXPECT_FALSE(state().advanceToNextQueued());
    EXPECT_EQ(state().history.size(), 2u);
    EXPECT_FALSE(state().current.has_value());
}

// Finishing in favour of a chosen singer is all or nothing: the next song is looked for before the
// current one is given up.
TEST_F(CurrentPerformance, AdvanceForSinger) {
    int32_t a1 = enqueue(s, a), b1 = enqueue(t, b), b2 = enqueue(s, b);
    ASSERT_EQ(zarn_core_activate_queue_entry(core, a1), 1);
    ASSERT_EQ(zarn_core_play(core), 1);
    // A singer without queued songs: nothing recorded, current stays.
    int32_t c = singer("C");
    // C exists but has nothing queued, while 99 is no singer at all. Both get the same refusal,
    // and a1 stays loaded with an empty history.
    EXPECT_EQ(zarn_core_advance_for_singer(core, c), 0);
    EXPECT_EQ(zarn_core_advance_for_singer(core, 99), 0);
    EXPECT_EQ(state().current->id, a1);
    EXPECT_TRUE(state().history.empty());

    // The queue is b1, b2 at this point. B's first entry is taken, b2 remains, and a1 becomes the
    // one history entry.
    ASSERT_EQ(zarn_core_advance_for_singer(core, b), 1);
    EXPECT_EQ(state().current->id, b1);
    EXPECT_EQ(queueIds(), std::vector<int32_t>{b2});
    EXPECT_EQ(state().history.size(), 1u);
    EXPECT_STREQ(zarn_core_playback_status(core), "stopped");
}

// Builds two finished performances, then changes the singers so that the newer one can't be
// restored and the older one needs its partner slots brought up to date.
TEST_F(CurrentPerformance, PreviousRestoresTheNewestSingablePerformance) {
    int32_t c = singer("C");
    int32_t partners[] = {b, c};
    ASSERT_EQ(zarn_core_restore_current(core, s, a), 1);
    ASSERT_EQ(zarn_core_set_current_partners(core, s, a, partners, 2, "Guest"), 1);
    ASSERT_EQ(zarn_core_advance(core), 1);   // A sings s with B, C and a guest
    ASSERT_EQ(zarn_core_restore_current(core, t, b), 1);
    ASSERT_EQ(zarn_core_advance(core), 1);   // B sings t
    // B is both the singer of the newest history entry and a partner in the older one, so this
    // deletion affects the two in different ways.
    ASSERT_EQ(zarn_core_delete_singer(core, b), 1);
    ASSERT_EQ(zarn_core_rename_singer(core, c, "Cleo"), 1);
    int32_t queued = enqueue(t, a);
    ASSERT_EQ(zarn_core_restore_current(core, t, a), 1);
    int32_t loaded = state().current->id;
    // Read before going back, because the restored performance gets a new queue entry id from this
    // counter instead of an old one.
    int32_t nextId = state().nextQueueEntryId;

    ASSERT_EQ(zarn_core_previous(core), 1);  // B's entry is skipped: B was deleted
    EXPECT_EQ(zarn_core_current_song_id(core), s);
    EXPECT_EQ(state().current->id, nextId);
    // The performance that was loaded isn't lost: it returns to the head of the queue, ahead of
    // the entry that was already waiting.
    EXPECT_EQ(queueIds(), (std::vector<int32_t>{loaded, queued}));
    // The recorded slots were B, C and the guest. With B gone, C moves to slot 0 and the guest to
    // slot 1, and slot 2 reads as empty. C's name comes back as "Cleo", the present name, not the
    // one in use when the song was sung.
    EXPECT_EQ(zarn_core_current_partner_id(core, 0), c);
    EXPECT_STREQ(zarn_core_current_partner_name(core, 0), "Cleo");
    EXPECT_EQ(zarn_core_current_partner_id(core, 1), -1);
    EXPECT_STREQ(zarn_core_current_partner_name(core, 1), "Guest");
    EXPECT_EQ(zarn_core_current_partner_id(core, 2), 0);
    EXPECT_EQ(state().history.size(), 1u);

    // A song whose path changed in the library no longer qualifies.
    state().songs[0].path = "/elsewhere.mp3";
    // The path was written straight into the record, so the lookup by path has to be rebuilt by
    // hand to agree with it.
    state().songPathIndex.rebuild(state().songs);
    uint64_t queueRevision = zarn_core_queue_revision(core), historyRevision = state().historyRevision;
    EXPECT_EQ(zarn_core_previous(core), 0);
    // Finding nothing to restore still raises both revisions by one, like a refused activation
    // does for the queue.
    EXPECT_EQ(zarn_core_queue_revision(core), queueRevision + 1);
    EXPECT_EQ(state().historyRevision, historyRevision + 1);
}

// Loading and clearing the current performance leave the queued entries alone, yet both count as
// queue changes, so a caller that watches the revision notices them.
TEST_F(CurrentPerformance, RestoreAndClearCurrentRaiseTheQueueRevision) {
    enqueue(s, a);
    uint64_t revision = zarn_core_queue_revision(core);
    ASSERT_EQ(zarn_core_restore_current(core, s, a), 1);
    EXPECT_EQ(zarn_core_queue_revision(core), revision + 1);
    ASSERT_EQ(zarn_core_play(core), 1);
    ASSERT_EQ(zarn_core_restore_current(core, t, b), 1);  // replaces without queueing or recording
    EXPECT_EQ(zarn_core_queue_count(core), 1);
    EXPECT_TRUE(state().history.empty());
    EXPECT_STREQ(zarn_core_playback_status(core), "stopped");
    EXPECT_EQ(zarn_core_restore_current(core, 99, a), 0);
    EXPECT_EQ(zarn_core_restore_current(core, s, 99), 0);
    // Read again because the calls since the first reading have moved the revision on.
    revision = zarn_core_queue_revision(core);
    zarn_core_clear_current(core);
    EXPECT_EQ(zarn_core_queue_revision(core), revision + 1);
    EXPECT_EQ(zarn_core_current_song_id(core), 0);
    EXPECT_EQ(zarn_core_play(core), 0);
}

// Moving the current performance hands it to the chosen singer and then loads the next song of the
// singer who had it. The queue starts as b1, a2 with a1 current, and the same entries are passed
// around until A has nothing left.
TEST_F(CurrentPerformance, MoveCurrentBackToTheQueue) {
    int32_t a1 = enqueue(t, a), b1 = enqueue(s, b), a2 = enqueue(s, a);
    ASSERT_EQ(zarn_core_activate_queue_entry(core, a1), 1);
    ASSERT_EQ(zarn_core_play(core), 1);
    EXPECT_EQ(zarn_core_move_current_to_singer_before(core, b, 0), 0);  // refused while playing
    // Stopping keeps a1 loaded, which is what makes the same move succeed on the second try.
    zarn_core_stop(core);
    ASSERT_EQ(zarn_core_move_current_to_singer_before(core, b, 0), 1);
    // With 0 as the target, a1 goes behind b1. It keeps its entry id but now belongs to B, which
    // the singer check below confirms.
    EXPECT_EQ(queueIds(), (std::vector<int32_t>{b1, a1}));
    EXPECT_EQ(state().current->id, a2);  // A's next song is loaded
    EXPECT_EQ(zarn_core_queue_entry_singer_id(core, 1), b);
    // Back to its own singer, who has no other song: it is loaded again.
    ASSERT_EQ(zarn_core_move_current_to_singer_before(core, a, 0), 1);
    EXPECT_EQ(state().current->id, a2);
    EXPECT_EQ(queueIds(), (std::vector<int32_t>{b1, a1}));
    // Before one of B's entries; A has nothing left, so nothing is current.
    ASSERT_EQ(zarn_core_move_current_to_singer_before(core, b, b1), 1);
    EXPECT_EQ(queueIds(), (std::vector<int32_t>{a2, b1, a1}));
    EXPECT_FALSE(state().current.has_value());
    EXPECT_EQ(zarn_core_move_current_to_singer_before(core, b, 0), 0);  // nothing to move
    int32_t c = singer("C");
    ASSERT_EQ(zarn_core_restore_current(core, s, c), 1);
    // The target id matches no entry, so the move is refused and C's performance stays current,
    // ready for the next call.
    EXPECT_EQ(zarn_core_move_current_to_singer_before(core, b, a1 + 1000), 0);
    ASSERT_EQ(zarn_core_move_current_to_singer_before(core, a, 0), 1);  // C has no more songs
    EXPECT_FALSE(state().current.has_value());
    // The three earlier entries plus the one that was loaded for C.
    EXPECT_EQ(queueIds().size(), 4u);
}

// The list must name the current entry and all queued entries of its singer exactly once; its
// first id becomes the current performance.
TEST_F(CurrentPerformance, ReorderTheCurrentSingersSongs) {
    int32_t a1 = enqueue(s, a), b1 = enqueue(s, b), a2 = enqueue(t, a), a3 = enqueue(s, a);
    ASSERT_EQ(zarn_core_activate_queue_entry(core, a1), 1);  // queue: b1, a2, a3
    struct Refusal {
        const char* name;
        std::vector<int32_t> ids;
    };
    // The valid set is a1, a2 and a3. The repeated id has the right length and names A's entries
    // alone, so a check of length and owner would let it through. After each refusal neither the
    // queue nor the current entry may have moved.
    const std::vector<Refusal> refusals = {
        {"leaves one out", {a3, a1}},
        {"names another singer's song", {a3, a1, b1}},
        {"repeats an id", {a3, a1, a1}},
        {"too many", {a3, a1, a2, b1, a1, a2}},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(zarn_core_reorder_current_singer_songs(core, r.ids.data(), static_cast<int32_t>(r.ids.size())), 0);
        EXPECT_EQ(queueIds(), (std::vector<int32_t>{b1, a2, a3}));
        EXPECT_EQ(state().current->id, a1);
    }
    EXPECT_EQ(zarn_core_reorder_current_singer_songs(core, nullptr, 3), 0);
    std::vector<int32_t> order = {a3, a1, a2};
    uint64_t revision = zarn_core_queue_revision(core);
    // From a1 current and b1, a2, a3 queued, the order a3, a1, a2 loads a3 and puts a1 and a2 into
    // the two queue places A held. B's b1 keeps its place in front.
    ASSERT_EQ(zarn_core_reorder_current_singer_songs(core, order.data(), 3), 1);
    EXPECT_EQ(state().current->id, a3);
    EXPECT_EQ(queueIds(), (std::vector<int32_t>{b1, a1, a2}));
    EXPECT_EQ(zarn_core_queue_revision(core), revision + 1);
    ASSERT_EQ(zarn_core_play(core), 1);
    // The list is still a valid one for A, so playback is what causes this refusal.
    EXPECT_EQ(zarn_core_reorder_current_singer_songs(core, order.data(), 3), 0);
}

// Pausing has an effect while playing and is ignored when stopped or already paused. Stopping
// keeps the song loaded, so it can be played again.
TEST_F(CurrentPerformance, PlaybackStateAndVolume) {
    EXPECT_EQ(zarn_core_play(core), 0);
    ASSERT_EQ(zarn_core_restore_current(core, s, a), 1);
    zarn_core_pause(core);
    EXPECT_STREQ(zarn_core_playback_status(core), "stopped");
    ASSERT_EQ(zarn_core_play(core), 1);
    zarn_core_pause(core);
    EXPECT_STREQ(zarn_core_playback_status(core), "paused");
    zarn_core_pause(core);
    EXPECT_STREQ(zarn_core_playback_status(core), "paused");
    ASSERT_EQ(zarn_core_play(core), 1);
    EXPECT_STREQ(zarn_core_playback_status(core), "playing");
    zarn_core_stop(core);
    EXPECT_STREQ(zarn_core_playback_status(core), "stopped");
    EXPECT_EQ(zarn_core_current_song_id(core), s);

    struct Case {
        double set, stored;
    };
    // Finite values are clamped to 0.0 to 1.0, so 1.5 is stored as 1.0 and -0.2 as 0.0. NaN and
    // infinity are ignored and leave the 0.3 from the row before, so the order of the rows
    // matters.
    const Case cases[] = {{1.5, 1.0}, {-0.2, 0.0}, {0.3, 0.3}, {std::nan(""), 0.3},
                          {std::numeric_limits<double>::infinity(), 0.3}};
    for (const Case& c : cases) {
        zarn_core_set_music_volume(core, c.set);
        EXPECT_DOUBLE_EQ(zarn_core_music_volume(core), c.stored) << c.set;
    }
}

}  // namespace
}  // namespace zarn::core
