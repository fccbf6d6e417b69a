/*
 * Exercises the C interface of the core to pin down how the singer list behaves and what a change
 * to it does to the queue, the current performance, the history and the revision counters. The
 * tests build singers, songs and queue entries through the CoreFixture helpers, make the call
 * under test, then read back names, ids, order and counters. Single adds, renames, deletes and
 * moves raise the rotation revision even when refused. Applying a whole order depends on this: the
 * caller must pass the revision it last read, together with what it believes is current.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_fixture.h"

namespace zarn::core {
namespace {

using testing::CoreFixture;

class SingerRotation : public CoreFixture {};

TEST_F(SingerRotation, NamesAreCleaned) {
    struct Case {
        const char* name;
        const char* input;
        const char* stored;
    };
    // Bytes that are not UTF-8 turn into spaces before the ends are trimmed. "\xFF" alone becomes
    // one space, then nothing, and so falls back to "Singer", while "Bad\xFFName" keeps the space
    // in its middle. Blank or null input is not refused here.
    const Case cases[] = {
        {"null", nullptr, "Singer"},
        {"empty", "", "Singer"},
        {"blank and controls", " \t\x01\x7F ", "Singer"},
        {"inner spaces kept", "  Ann  Lee \n", "Ann  Lee"},
        {"accented letter kept", "Zo\xC3\xAB", "Zo\xC3\xAB"},
        {"invalid UTF-8 repaired", "Bad\xFFName", "Bad Name"},
        {"only bytes that are not UTF-8", "\xFF", "Singer"},
        {"broken sequence at the end", "x\xE2\x82", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t id = zarn_core_add_singer(core, c.input);
        ASSERT_GT(id, 0);
        // A new singer goes to the end of the list, so the last index holds the name just stored,
        // even though singers from earlier rows are still there.
        EXPECT_STREQ(zarn_core_singer_name(core, zarn_core_singer_count(core) - 1), c.stored);
    }
}

// The list holds at most 10000 singers. A raised revision is therefore no proof that something
// changed: the refused add returns 0 and leaves the count alone, but still counts.
TEST_F(SingerRotation, AddRaisesTheRevisionEvenWhenFull) {
    for (int i = 0; i < 10000; ++i) ASSERT_GT(zarn_core_add_singer(core, "S"), 0);
    uint64_t revision = zarn_core_rotation_revision(core);
    EXPECT_EQ(zarn_core_add_singer(core, "one too many"), 0);
    EXPECT_EQ(zarn_core_rotation_revision(core), revision + 1);
    EXPECT_EQ(zarn_core_singer_count(core), 10000);
}

TEST_F(SingerRotation, IdsAreNotReusedAndRunOut) {
    int32_t a = singer("A");
    int32_t b = singer("A");
    EXPECT_NE(a, b);  // same name, two singers
    ASSERT_EQ(zarn_core_delete_singer(core, b), 1);
    // Singer b had the highest id and is gone, yet the next singer gets b + 1. Ids come from a
    // running counter, so an old id can't come to mean a new singer.
    EXPECT_EQ(singer("C"), b + 1);
    // Sets the counter to one below the int32_t maximum. That id is still handed out, but the add
    // after it returns 0 instead of 2147483647.
    state().nextSingerId = 2147483646;
    EXPECT_EQ(zarn_core_add_singer(core, "last"), 2147483646);
    EXPECT_EQ(zarn_core_add_singer(core, "past"), 0);
}

// Ann is placed in four roles before the rename: singer of a queued entry, partner in Bob's entry,
// singer of a finished performance and partner in the current one. The history keeps the name as
// it was when the performance ended; the other places show the new one.
TEST_F(SingerRotation, RenameFollowsTheSingerButNotTheHistory) {
    int32_t a = singer("Ann");
    int32_t b = singer("Bob");
    int32_t s1 = song("one");
    int32_t s2 = song("two");
    int32_t queued = enqueue(s1, a);
    int32_t partnerOf = enqueue(s2, b);
    ASSERT_EQ(zarn_core_set_queue_entry_partners(core, partnerOf, &a, 1, nullptr), 1);
    ASSERT_EQ(zarn_core_restore_current(core, s2, a), 1);
    ASSERT_EQ(zarn_core_advance(core), 1);  // Ann's finished performance keeps "Ann"
    // Ann's own performance is over by now, so Bob becomes current to give her a partner role
    // there as well.
    ASSERT_EQ(zarn_core_restore_current(core, s2, b), 1);
    ASSERT_EQ(zarn_core_set_current_partners(core, s2, b, &a, 1, nullptr), 1);

    uint64_t queueRevision = zarn_core_queue_revision(core);
    ASSERT_EQ(zarn_core_rename_singer(core, a, " Anna "), 1);
    // Two queue entries show the new name, but the queue revision rises by one for the whole
    // rename.
    EXPECT_EQ(zarn_core_queue_revision(core), queueRevision + 1);
    EXPECT_STREQ(zarn_core_singer_name(core, 0), "Anna");
    EXPECT_STREQ(zarn_core_queue_entry_singer_name(core, 0), "Anna");
    EXPECT_EQ(zarn_core_queue_entry_id(core, 0), queued);
    EXPECT_STREQ(zarn_core_queue_entry_partner_name(core, 1, 0), "Anna");
    EXPECT_STREQ(zarn_core_current_partner_name(core, 0), "Anna");
    EXPECT_STREQ(zarn_core_current_singer_name(core), "Bob");
    EXPECT_EQ(state().history.back().singerName, "Ann");

    struct Refusal {
        const char* name;
        int32_t id;
        const char* text;
    };
    // Adding a blank name stores "Singer", whereas renaming to one is refused and the old name
    // stays.
    const Refusal refusals[] = {{"blank name", a, " \x01 "}, {"null name", a, nullptr}, {"unknown singer", 999, "X"},
                                {"only bytes that are not UTF-8", a, "\xFF"}};
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        uint64_t rotation = zarn_core_rotation_revision(core);
        EXPECT_EQ(zarn_core_rename_singer(core, r.id, r.text), 0);
        EXPECT_EQ(zarn_core_rotation_revision(core), rotation + 1);
        EXPECT_STREQ(zarn_core_singer_name(core, 0), "Anna");
    }
}

TEST_F(SingerRotation, DeleteRemovesEverythingOfTheSinger) {
    int32_t a = singer("A"), b = singer("B"), c = singer("C"), d = singer("D");
    int32_t s = song("s");
    enqueue(s, a);
    int32_t ofB = enqueue(s, b);
    enqueue(s, a);
    int32_t partners[] = {c, a, d};
    // Partners are given as an array of singer ids plus one free-text name. The free-text guest
    // has no singer id and reads back as -1; 0 marks the slot after the last partner.
    ASSERT_EQ(zarn_core_set_queue_entry_partners(core, ofB, partners, 3, "Guest"), 1);
    ASSERT_EQ(zarn_core_restore_current(core, s, c), 1);
    ASSERT_EQ(zarn_core_play(core), 1);

    ASSERT_EQ(zarn_core_delete_singer(core, a), 1);
    EXPECT_EQ(singerIds(), (std::vector<int32_t>{b, c, d}));
    EXPECT_EQ(queueIds(), std::vector<int32_t>{ofB});
    // Slots 1 (A) dropped: C, D, Guest packed from slot 0.
    EXPECT_EQ(zarn_core_queue_entry_partner_id(core, 0, 0), c);
    EXPECT_EQ(zarn_core_queue_entry_partner_id(core, 0, 1), d);
    EXPECT_EQ(zarn_core_queue_entry_partner_id(core, 0, 2), -1);
    EXPECT_STREQ(zarn_core_queue_entry_partner_name(core, 0, 2), "Guest");
    EXPECT_EQ(zarn_core_queue_entry_partner_id(core, 0, 3), 0);
    // Another singer's current performance plays on.
    EXPECT_EQ(zarn_core_current_singer_id(core), c);
    EXPECT_STREQ(zarn_core_playback_status(core), "playing");

    // C is both the current singer and the first partner in B's entry. Deleting C ends the
    // performance, stops playback and moves D up to slot 0.
    ASSERT_EQ(zarn_core_delete_singer(core, c), 1);
    EXPECT_EQ(zarn_core_current_song_id(core), 0);
    EXPECT_STREQ(zarn_core_playback_status(core), "stopped");
    EXPECT_EQ(zarn_core_queue_entry_partner_id(core, 0, 0), d);

    uint64_t rotation = zarn_core_rotation_revision(core), queue = zarn_core_queue_revision(core);
    // An unknown id deletes nothing, but both revisions still rise by one.
    EXPECT_EQ(zarn_core_delete_singer(core, 999), 0);
    EXPECT_EQ(zarn_core_rotation_revision(core), rotation + 1);
    EXPECT_EQ(zarn_core_queue_revision(core), queue + 1);
}

TEST_F(SingerRotation, MoveBefore) {
    int32_t a = singer("A"), b = singer("B"), c = singer("C");
    struct Case {
        const char* name;
        int32_t moving, before;
        int result;
        std::vector<int32_t> order;
    };
    // The rows share one list, so each order builds on the row before: A moves to the end, giving
    // B, C, A, and the next row brings it back in front of B. A before value of 0 means the end of
    // the list. An id moved before itself succeeds even if it is unknown.
    const std::vector<Case> cases = {
        {"before itself", b, b, 1, {a, b, c}},
        {"unknown before itself", 77, 77, 1, {a, b, c}},
        {"to the end", a, 0, 1, {b, c, a}},
        {"before the first", a, b, 1, {a, b, c}},
        {"before an unknown singer", c, 77, 0, {a, b, c}},
        {"unknown singer", 77, a, 0, {a, b, c}},
        {"before a later singer", a, c, 1, {b, a, c}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        uint64_t revision = zarn_core_rotation_revision(core);
        EXPECT_EQ(zarn_core_move_singer_before(core, t.moving, t.before), t.result);
        EXPECT_EQ(singerIds(), t.order);
        EXPECT_EQ(zarn_core_rotation_revision(core), revision + 1);
    }
}

TEST_F(SingerRotation, ApplyOrderRefusesStaleOrWrongSnapshots) {
    int32_t a = singer("A"), b = singer("B"), c = singer("C");
    int32_t s = song("s");
    int32_t ofB = enqueue(s, b);
    ASSERT_EQ(zarn_core_restore_current(core, s, a), 1);
    const uint64_t r = zarn_core_rotation_revision(core);
    struct Case {
        const char* name;
        std::vector<int32_t> ids;
        uint64_t revision;
        // For activate, -1 leaves the current performance alone, 0 says that the new first singer
        // has no queued song, and a positive value is the id of that singer's first queue entry.
        // The other three are what the caller believes is current.
        int32_t activate, singer, song, playback;
    };
    // Each row differs in one argument from the order B, A, C with revision r, activation -1,
    // singer a, song s and playback 0.
    const std::vector<Case> refusals = {
        {"one short", {b, a}, r, -1, a, s, 0},
        {"repeated id", {b, a, a}, r, -1, a, s, 0},
        {"foreign id", {b, a, 9}, r, -1, a, s, 0},
        {"stale revision", {b, a, c}, r - 1, -1, a, s, 0},
        {"other current singer", {b, a, c}, r, -1, b, s, 0},
        {"other current song", {b, a, c}, r, -1, a, s + 1, 0},
        {"other playback state", {b, a, c}, r, -1, a, s, 1},
        {"activation not the first song of the new first singer", {b, a, c}, r, ofB + 1, a, s, 0},
        {"no activation while the first singer has a song", {b, a, c}, r, 0, a, s, 0},
        {"playback state out of range", {b, a, c}, r, -1, a, s, 3},
        {"negative playback state", {b, a, c}, r, -1, a, s, -1},
        {"activation below -1", {b, a, c}, r, -2, a, s, 0},
    };
    for (const Case& t : refusals) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(zarn_core_apply_singer_order(core, t.ids.data(), static_cast<int32_t>(t.ids.size()), t.revision,
                                               t.activate, t.singer, t.song, t.playback, 1),
                  0);
        EXPECT_EQ(singerIds(), (std::vector<int32_t>{a, b, c}));
        // A refused order must leave the revision at r, unlike a refused move or rename. Otherwise
        // the later rows would be refused as stale and no longer test their own argument.
        EXPECT_EQ(zarn_core_rotation_revision(core), r);
        EXPECT_EQ(queueIds(), std::vector<int32_t>{ofB});
        EXPECT_EQ(zarn_core_current_singer_id(core), a);
    }
    EXPECT_EQ(zarn_core_apply_singer_order(core, nullptr, 3, r, -1, a, s, 0, 1), 0);

    // A refused add in between makes the snapshot stale too.
    std::vector<int32_t> order = {b, a, c};
    // Deleting an unknown id returns 0 but raises the rotation revision, which leaves r one
    // behind.
    zarn_core_delete_singer(core, 999);
    EXPECT_EQ(zarn_core_apply_singer_order(core, order.data(), 3, r, -1, a, s, 0, 1), 0);
}

TEST_F(SingerRotation, ApplyOrderWithActivation) {
    int32_t a = singer("A"), b = singer("B");
    int32_t s = song("s"), t = song("t");
    int32_t b1 = enqueue(s, b);
    int32_t a1 = enqueue(t, a);
    int32_t b2 = enqueue(t, b);
    ASSERT_EQ(zarn_core_restore_current(core, t, a), 1);
    int32_t oldCurrent = state().current->id;
    std::vector<int32_t> order = {b, a};
    uint64_t queueRevision = zarn_core_queue_revision(core);
    // B moves to the front and b1 leaves the queue to become current under the same id. A's
    // interrupted performance returns to the head of the queue with its old id, ahead of a1 and
    // b2.
    ASSERT_EQ(zarn_core_apply_singer_order(core, order.data(), 2, zarn_core_rotation_revision(core), b1, a, t, 0, 1),
              1);
    EXPECT_EQ(singerIds(), order);
    EXPECT_EQ(zarn_core_current_singer_id(core), b);
    EXPECT_EQ(state().current->id, b1);
    EXPECT_EQ(queueIds(), (std::vector<int32_t>{oldCurrent, a1, b2}));
    EXPECT_EQ(zarn_core_queue_revision(core), queueRevision + 1);

    // The same order again without activation still succeeds and raises the revision.
    uint64_t rotation = zarn_core_rotation_revision(core);
    ASSERT_EQ(zarn_core_apply_singer_order(core, order.data(), 2, rotation, -1, b, s, 0, 0), 1);
    EXPECT_EQ(zarn_core_rotation_revision(core), rotation + 1);
}

TEST_F(SingerRotation, ApplyOrderWithoutASongForTheFirstSinger) {
    int32_t a = singer("A"), b = singer("B");
    int32_t s = song("s");
    int32_t a1 = enqueue(s, a);
    // With keep set to 1 the interrupted performance goes back to the head of the queue; with 0 it
    // is dropped. Nothing becomes current in either pass, because B has no queued song.
    for (int keep : {1, 0}) {
        SCOPED_TRACE(keep);
        ASSERT_EQ(zarn_core_restore_current(core, s, a), 1);
        int32_t oldCurrent = state().current->id;
        std::vector<int32_t> order = {b, a};
        ASSERT_EQ(zarn_core_apply_singer_order(core, order.data(), 2, zarn_core_rotation_revision(core), 0, a, s, 0,
                                               keep),
                  1);
        EXPECT_EQ(zarn_core_current_song_id(core), 0);
        if (keep) {
            EXPECT_EQ(queueIds(), (std::vector<int32_t>{oldCurrent, a1}));
            // Takes the kept entry out again, so that the second pass also starts with a1 alone in
            // the queue.
            zarn_core_remove_queue_entry(core, oldCurrent);
        } else {
            EXPECT_EQ(queueIds(), std::vector<int32_t>{a1});
        }
        std::vector<int32_t> back = {a, b};
        // Singer 0 and song 0 say that nothing is current. Activation -1 puts A first again
        // without starting a1, which the next pass still expects in the queue.
        ASSERT_EQ(zarn_core_apply_singer_order(core, back.data(), 2, zarn_core_rotation_revision(core), -1, 0, 0, 0, 0),
                  1);
    }
}

}  // namespace
}  // namespace zarn::core
