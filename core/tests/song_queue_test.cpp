/*
 * Drives the singer queue through the zarn_core C functions and checks queue order, return values
 * and the queue revision after each step. The fixture supplies two songs, s and t, and two
 * singers, a and b; enqueue returns the new entry's id and queueIds reads the whole order back for
 * comparison. Moves are judged per singer: entries of other singers keep their places unless an
 * entry changes owner. The last tests add the loaded performance, whose state decides whether
 * readying an entry only reorders the queue or also loads it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core_fixture.h"
#include "zarn/history.h"

namespace zarn::core {
namespace {

// Queues are written as singer letters and entry numbers: A1, B1, A2.
class SongQueue : public testing::TwoSingerFixture {};

// Enqueueing the same song for the same singer twice is not merged: it gives two entries with
// different ids, in call order.
TEST_F(SongQueue, EnqueueAppendsCopies) {
    int32_t first = enqueue(s, a);
    int32_t second = enqueue(s, a);
    EXPECT_NE(first, second);
    EXPECT_EQ(queueIds(), (std::vector<int32_t>{first, second}));
    EXPECT_STREQ(zarn_core_queue_entry_title(core, 0), "s");
    EXPECT_STREQ(zarn_core_queue_entry_singer_name(core, 0), "A");
    EXPECT_EQ(zarn_core_queue_entry_song_id(core, 1), s);
    EXPECT_EQ(zarn_core_queue_entry_singer_id(core, 1), a);
    // Later library changes do not alter queued copies.
    zarn_core_add_song(core, "/nonexistent-zarn-media/s.mp3", "changed", "", "");
    EXPECT_STREQ(zarn_core_queue_entry_title(core, 0), "s");
    // With two entries the valid indexes are 0 and 1. Reading one past the end or at -1 yields a
    // neutral value, 0 for an id and "" for text, instead of failing.
    EXPECT_EQ(zarn_core_queue_entry_id(core, 2), 0);
    EXPECT_STREQ(zarn_core_queue_entry_path(core, -1), "");

    struct Refusal {
        const char* name;
        int32_t song, singer;
    };
    const Refusal refusals[] = {{"unknown song", 99, a}, {"unknown singer", s, 99}, {"song id 0", 0, a}};
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        uint64_t revision = zarn_core_queue_revision(core);
        EXPECT_EQ(zarn_core_enqueue_for_singer(core, r.song, r.singer), 0);
        // A refused enqueue returns 0 and still raises the revision by exactly one, so a changed
        // revision does not prove that the queue changed.
        EXPECT_EQ(zarn_core_queue_revision(core), revision + 1);
    }
}

TEST_F(SongQueue, SingerSongsAndTheLoadedEntry) {
    int32_t first = enqueue(s, a);
    enqueue(t, b);
    enqueue(t, a);
    // One slot for two matches: the function fills what fits, here s, and returns 2, so a caller
    // can size a second call from the first.
    int32_t ids[1] = {0};
    // The count comes back whatever fits.
    EXPECT_EQ(zarn_core_queue_song_ids_for_singer(core, a, ids, 1), 2);
    EXPECT_EQ(ids[0], s);
    std::vector<int32_t> all(2);
    EXPECT_EQ(zarn_core_queue_song_ids_for_singer(core, a, all.data(), 2), 2);
    // The songs come in queue order, s then t. B's entry for t between them is left out, although
    // it holds the same song as A's second entry.
    EXPECT_EQ(all, (std::vector<int32_t>{s, t}));
    // An unknown singer and a null core both count as zero matches.
    EXPECT_EQ(zarn_core_queue_song_ids_for_singer(core, 99, all.data(), 2), 0);
    EXPECT_EQ(zarn_core_queue_song_ids_for_singer(nullptr, a, all.data(), 2), 0);

    // 0 means that no entry is loaded. Activating an entry makes its own queue id the current one.
    EXPECT_EQ(zarn_core_current_entry_id(core), 0);
    ASSERT_EQ(zarn_core_activate_queue_entry(core, first), 1);
    EXPECT_EQ(zarn_core_current_entry_id(core), first);
    EXPECT_EQ(zarn_core_recent_history_window(), 25);
}

TEST_F(SongQueue, LimitAndExhaustedIds) {
    // The queue takes 100000 entries; the next one is refused with 0. ASSERT stops at the first
    // early refusal instead of reporting thousands.
    for (int i = 0; i < 100000; ++i) ASSERT_GT(zarn_core_enqueue_for_singer(core, s, a), 0);
    uint64_t revision = zarn_core_queue_revision(core);
    EXPECT_EQ(zarn_core_enqueue_for_singer(core, s, a), 0);
    EXPECT_EQ(zarn_core_queue_revision(core), revision + 1);
    // Emptying the queue first makes sure that the refusal below comes from the ids and not from
    // the entry limit.
    zarn_core_clear_queue(core);
    EXPECT_EQ(zarn_core_queue_count(core), 0);
    // 2147483646 is one less than the largest int32_t. It is still handed out, but the following
    // enqueue is refused, so the largest value is not used as an id and the counter cannot
    // overflow.
    state().nextQueueEntryId = 2147483646;
    EXPECT_EQ(zarn_core_enqueue_for_singer(core, s, a), 2147483646);
    EXPECT_EQ(zarn_core_enqueue_for_singer(core, s, a), 0);
}

TEST_F(SongQueue, MoveOneStepStaysWithinTheSinger) {
    int32_t a1 = enqueue(s, a), b1 = enqueue(s, b), a2 = enqueue(s, a);
    // A step swaps the entry with the same singer's nearest entry in that direction. A1 B1 A2
    // becomes A2 B1 A1: A2 passes over two places and B1 stays in the middle.
    EXPECT_EQ(zarn_core_move_queue_entry(core, a2, -1), 1);
    EXPECT_EQ(queueIds(), (std::vector<int32_t>{a2, b1, a1}));
    // B1 has no other entry of B to swap with in either direction. A direction of 0 and an unknown
    // id are refused in the same way, all without moving anything.
    EXPECT_EQ(zarn_core_move_queue_entry(core, b1, -1), 0);
    EXPECT_EQ(zarn_core_move_queue_entry(core, b1, 5), 0);
    EXPECT_EQ(zarn_core_move_queue_entry(core, a2, 0), 0);
    EXPECT_EQ(zarn_core_move_queue_entry(core, 99, 1), 0);
    EXPECT_EQ(zarn_core_move_queue_entry(core, a2, 1000), 1);  // only the sign counts
    EXPECT_EQ(queueIds(), (std::vector<int32_t>{a1, b1, a2}));
}

TEST_F(SongQueue, MoveToTopStepsOverTheSingersEntries) {
    int32_t a1 = enqueue(s, a), b1 = enqueue(s, b), a2 = enqueue(s, a), a3 = enqueue(s, a);
    uint64_t revision = zarn_core_queue_revision(core);
    // A3 ends in A's first place and the others of A each slip one of A's places back: A1 B1 A2 A3
    // becomes A3 B1 A1 A2. B1 keeps index 1, which taking A3 out and putting it in front would not
    // give.
    EXPECT_EQ(zarn_core_move_queue_entry_to_top(core, a3), 1);
    EXPECT_EQ(queueIds(), (std::vector<int32_t>{a3, b1, a1, a2}));
    // The revision rises by three for this one call, so callers can compare it for change but
    // cannot count calls with it.
    EXPECT_EQ(zarn_core_queue_revision(core), revision + 3);
    // Top means the singer's first entry and not index 0: B1 sits at index 1 and is still refused,
    // because B has nothing before it.
    EXPECT_EQ(zarn_core_move_queue_entry_to_top(core, a3), 0);
    EXPECT_EQ(zarn_core_move_queue_entry_to_top(core, b1), 0);
    EXPECT_EQ(zarn_core_move_queue_entry_to_top(core, 99), 0);
}

TEST_F(SongQueue, MoveToAnotherSinger) {
    int32_t c = singer("C");
    int32_t a1 = enqueue(s, a), b1 = enqueue(s, b), a2 = enqueue(s, a), c1 = enqueue(s, c);
    // B is made a partner here on purpose, so that handing the entry to B later creates a clash
    // between singer and partner.
    int32_t partners[] = {b, c};
    ASSERT_EQ(zarn_core_set_queue_entry_partners(core, a2, partners, 2, "Guest"), 1);

    // After B's last entry even though other singers' entries follow.
    ASSERT_EQ(zarn_core_move_queue_entry_to_singer_before(core, a2, b, 0), 1);
    // A2 lands right behind B1 at index 2 and in front of C1. A last argument of 0 asks for the
    // place after the target singer's last entry.
    EXPECT_EQ(queueIds(), (std::vector<int32_t>{a1, b1, a2, c1}));
    EXPECT_EQ(zarn_core_queue_entry_singer_id(core, 2), b);
    EXPECT_STREQ(zarn_core_queue_entry_singer_name(core, 2), "B");
    // B can no longer be its own partner; C and the guest move up.
    EXPECT_EQ(zarn_core_queue_entry_partner_id(core, 2, 0), c);
    EXPECT_EQ(zarn_core_queue_entry_partner_id(core, 2, 1), -1);
    EXPECT_EQ(zarn_core_queue_entry_partner_id(core, 2, 2), 0);

    // With an entry named, the moved one goes directly in front of it. The named entry has to
    // belong to the target singer, as the refusals below show.
    ASSERT_EQ(zarn_core_move_queue_entry_to_singer_before(core, a1, c, c1), 1);
    EXPECT_EQ(queueIds(), (std::vector<int32_t>{b1, a2, a1, c1}));

    int32_t d = singer("D");
    ASSERT_EQ(zarn_core_move_queue_entry_to_singer_before(core, b1, d, 0), 1);  // D has none: to the end
    EXPECT_EQ(queueIds(), (std::vector<int32_t>{a2, a1, c1, b1}));

    struct Refusal {
        const char* name;
        int32_t entry, target, before;
        int result;
    };
    // A2 belongs to B by now, so none of these rows names its owner as the target. Naming the
    // entry itself as the one to go before succeeds with 1 but leaves the order alone.
    const Refusal cases[] = {
        {"before an entry of another singer", a2, c, b1, 0},
        {"unknown target", a2, 99, 0, 0},
        {"unknown entry", 99, c, 0, 0},
        {"entry equal to before", a2, c, a2, 1},
    };
    for (const Refusal& r : cases) {
        SCOPED_TRACE(r.name);
        uint64_t revision = zarn_core_queue_revision(core);
        EXPECT_EQ(zarn_core_move_queue_entry_to_singer_before(core, r.entry, r.target, r.before), r.result);
        EXPECT_EQ(queueIds(), (std::vector<int32_t>{a2, a1, c1, b1}));
        // The revision goes up by one in every row, for the three refusals and for the accepted
        // call that moves nothing.
        EXPECT_EQ(zarn_core_queue_revision(core), revision + 1);
    }
}

// Forward and backward, next to the entry and across the queue, onto the
// entry's own singer: the entry lands where taking it out and putting it
// back in would put it, and only it changes singer.
TEST_F(SongQueue, MoveToSingerLandsWhereEraseAndInsertWould) {
    int32_t c = singer("C");
    // A1 B1 C1 A2 B2 C2 A3 B3
    const int32_t singers[] = {a, b, c, a, b, c, a, b};
    std::vector<int32_t> ids;
    for (int32_t who : singers) ids.push_back(enqueue(s, who));
    struct Case {
        const char* name;
        size_t entry;
        int32_t target;
        int before;  // index of the entry to go before, -1 for none
        // Indexes into the starting queue, listed in the order expected after the move.
        std::vector<size_t> order;
    };
    // Taking an entry out shifts the later ones down. Moving index 0 before index 5 therefore
    // lands at index 4: 1 2 3 4 0 5 6 7. The entry being moved does not count as its singer's
    // last: index 6 moved to its own singer goes behind index 3, A's last other entry, and not
    // back to where it was.
    const std::vector<Case> cases = {
        {"back to the front", 7, a, 0, {7, 0, 1, 2, 3, 4, 5, 6}},
        {"back past one", 5, b, 4, {0, 1, 2, 3, 5, 4, 6, 7}},
        {"forward before an entry", 0, c, 5, {1, 2, 3, 4, 0, 5, 6, 7}},
        {"forward after the last of a singer", 0, c, -1, {1, 2, 3, 4, 5, 0, 6, 7}},
        {"back after the last of a singer", 7, c, -1, {0, 1, 2, 3, 4, 5, 7, 6}},
        {"own singer, after its previous entry", 6, a, -1, {0, 1, 2, 3, 6, 4, 5, 7}},
        {"own singer, to its end", 0, a, -1, {1, 2, 3, 4, 5, 6, 0, 7}},
        {"singer with no entries: to the end", 2, 0, -1, {0, 1, 3, 4, 5, 6, 7, 2}},
    };
    // Stands in for the target value 0 in the table. D is created once, and clearing the queue
    // before each case keeps D without entries.
    const int32_t d = singer("D");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case needs the original order and owners, which the case before has changed. The
        // ids are collected again because the new entries have their own.
        zarn_core_clear_queue(core);
        ids.clear();
        for (int32_t who : singers) ids.push_back(enqueue(s, who));
        const int32_t target = k.target == 0 ? d : k.target;
        const int32_t before = k.before < 0 ? 0 : ids[static_cast<size_t>(k.before)];
        ASSERT_EQ(zarn_core_move_queue_entry_to_singer_before(core, ids[k.entry], target, before), 1);
        std::vector<int32_t> expected;
        for (size_t i : k.order) expected.push_back(ids[i]);
        EXPECT_EQ(queueIds(), expected);
        for (int i = 0; i < 8; ++i) {
            const int32_t id = zarn_core_queue_entry_id(core, i);
            // The moved entry must belong to the target. For the others, the position of the id in
            // ids is also the position of the original singer in singers.
            const int32_t owner = id == ids[k.entry] ? target : singers[std::find(ids.begin(), ids.end(), id) - ids.begin()];
            EXPECT_EQ(zarn_core_queue_entry_singer_id(core, i), owner);
        }
    }
}

TEST_F(SongQueue, ReadyWhilePlayingOnlyReorders) {
    int32_t a1 = enqueue(s, a), b1 = enqueue(s, b), a2 = enqueue(s, a);
    ASSERT_EQ(zarn_core_restore_current(core, s, b), 1);
    ASSERT_EQ(zarn_core_play(core), 1);
    // With B's performance playing, A2 takes A's first place exactly as a move to the top would,
    // and the loaded song and its status stay as they are.
    ASSERT_EQ(zarn_core_ready_queued_song(core, a2, 1, 1), 1);
    EXPECT_EQ(queueIds(), (std::vector<int32_t>{a2, b1, a1}));
    EXPECT_EQ(zarn_core_current_singer_id(core), b);
    EXPECT_STREQ(zarn_core_playback_status(core), "playing");
    uint64_t revision = zarn_core_queue_revision(core);
    // Unlike a refused enqueue, a refused ready call leaves the revision untouched.
    EXPECT_EQ(zarn_core_ready_queued_song(core, a2, 0, 0), 0);  // already the singer's first
    EXPECT_EQ(zarn_core_ready_queued_song(core, 99, 1, 1), 0);
    EXPECT_EQ(zarn_core_queue_revision(core), revision);
}

TEST_F(SongQueue, ReadyWhileStoppedLoads) {
    struct Case {
        const char* name;
        bool keep;
        bool sameSinger;
    };
    // The last flag decides what happens to the performance that was loaded. Kept for another
    // singer, it goes to the front: old B1 A1. Discarded, it leaves B1 A1, with A1 behind B1
    // because A2 first trades places with A1. Kept for the same singer, it takes A2's old place,
    // and A1 and B1 do not move.
    const Case cases[] = {
        {"other singer, keep", true, false},
        {"other singer, discard", false, false},
        {"same singer, keep swaps with current", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zarn_core_clear_queue(core);
        int32_t a1 = enqueue(s, a), b1 = enqueue(s, b), a2 = enqueue(s, a);
        ASSERT_EQ(zarn_core_restore_current(core, s, c.sameSinger ? a : b), 1);
        // The id must be read before the call, which replaces the current performance with A2.
        int32_t old = state().current->id;
        ASSERT_EQ(zarn_core_ready_queued_song(core, a2, 1, c.keep), 1);
        EXPECT_EQ(state().current->id, a2);
        EXPECT_STREQ(zarn_core_playback_status(core), "stopped");
        if (c.sameSinger)
            EXPECT_EQ(queueIds(), (std::vector<int32_t>{a1, b1, old}));
        else if (c.keep)
            EXPECT_EQ(queueIds(), (std::vector<int32_t>{old, b1, a1}));
        else
            EXPECT_EQ(queueIds(), (std::vector<int32_t>{b1, a1}));
    }
}

// The loaded performance does not depend on the queue: after its singer's entry is removed and the
// rest cleared, play still succeeds.
TEST_F(SongQueue, RemoveAndClearLeaveTheCurrentPerformance) {
    int32_t a1 = enqueue(s, a);
    enqueue(s, b);
    ASSERT_EQ(zarn_core_restore_current(core, s, a), 1);
    EXPECT_EQ(zarn_core_remove_queue_entry(core, a1), 1);
    // The id is gone after the first removal, so removing it again returns 0.
    EXPECT_EQ(zarn_core_remove_queue_entry(core, a1), 0);
    uint64_t revision = zarn_core_queue_revision(core);
    zarn_core_clear_queue(core);
    EXPECT_EQ(zarn_core_queue_revision(core), revision + 1);
    EXPECT_EQ(zarn_core_queue_count(core), 0);
    EXPECT_EQ(zarn_core_play(core), 1);
}

}  // namespace
}  // namespace zarn::core
