// The performance history through its C entries: readers, replay, the
// restore family and the event reset.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "history/performance_history.h"
#include "zarn/history.h"

namespace zarn::core::testing {
namespace {

// Fixture that produces history entries the way an event does: enqueue, activate, advance. Readers
// address an entry by its index, which counts from 0 in the order entries were added; replay needs
// the entry's id instead, and historyId translates one into the other.
class PerformanceHistoryTest : public TwoSingerFixture {
protected:
    // Performs song `songId` for `singerId` and finishes it into the history.
    void perform(int32_t songId, int32_t singerId) {
        // A failing ASSERT leaves only this helper. The failure is recorded, but the calling test
        // carries on.
        ASSERT_EQ(zarn_core_activate_queue_entry(core, enqueue(songId, singerId)), 1);
        ASSERT_EQ(zarn_core_advance(core), 1);
    }
    int32_t historyId(int32_t n) { return zarn_core_history_entry_id(core, n); }
};

TEST_F(PerformanceHistoryTest, ReadersGiveDefaultsOutOfRange) {
    perform(s, a);
    EXPECT_EQ(zarn_core_history_count(core), 1);
    EXPECT_EQ(zarn_core_history_song_id(core, 0), s);
    EXPECT_STREQ(zarn_core_history_singer_name(core, 0), "A");
    // The bound rules out 0.0, the value an index out of range gives.
    EXPECT_GT(zarn_core_history_played_at(core, 0), 1.0e9);
    // With one entry in the history only index 0 is valid, so these are its nearest neighbours on
    // either side. Text readers answer with an empty string, not a null pointer.
    for (int32_t n : {-1, 1}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(zarn_core_history_entry_id(core, n), 0);
        EXPECT_STREQ(zarn_core_history_path(core, n), "");
        EXPECT_EQ(zarn_core_history_played_at(core, n), 0.0);
    }
    for (int32_t slot : {-1, 4}) {
        EXPECT_EQ(zarn_core_history_partner_id(core, 0, slot), 0);
        EXPECT_STREQ(zarn_core_history_partner_name(core, 0, slot), "");
    }
    // These readers accept a null core and give the same defaults.
    EXPECT_EQ(zarn_core_history_count(nullptr), 0);
    EXPECT_STREQ(zarn_core_history_title(nullptr, 0), "");
}

TEST_F(PerformanceHistoryTest, Replay) {
    int32_t c = singer("C");
    int32_t entry = enqueue(s, a);
    int32_t partners[] = {b, c};
    // Partners fill slots in the order of the ids, and the guest name takes the slot after the
    // last id. Here that means b in slot 0, c in slot 1 and the guest in slot 2.
    ASSERT_EQ(zarn_core_set_queue_entry_partners(core, entry, partners, 2, "Guest Gail"), 1);
    ASSERT_EQ(zarn_core_activate_queue_entry(core, entry), 1);
    ASSERT_EQ(zarn_core_advance(core), 1);
    // The history entry outlives the singer, so it now refers to a partner id the rotation no
    // longer has. The replay below has to cope with that.
    ASSERT_EQ(zarn_core_delete_singer(core, c), 1);
    const int32_t finished = historyId(0);

    // Nothing current: the replay becomes current, the queue stays.
    int32_t waiting = enqueue(t, b);
    ASSERT_EQ(zarn_core_replay_history_entry(core, finished, a), 1);
    EXPECT_EQ(zarn_core_current_song_id(core), s);
    EXPECT_EQ(queueIds(), std::vector<int32_t>{waiting});
    EXPECT_EQ(zarn_core_current_partner_id(core, 0), b) << "a partner still in the rotation stays";
    // Dropping c closes the gap, so the guest moves from slot 2 to slot 1. An id of -1 marks a
    // guest known by name only, while 0, as read from slot 2 below, means the slot is empty.
    EXPECT_EQ(zarn_core_current_partner_id(core, 1), -1) << "the partner who left is dropped";
    EXPECT_STREQ(zarn_core_current_partner_name(core, 1), "Guest Gail");
    EXPECT_EQ(zarn_core_current_partner_id(core, 2), 0);

    // The same performance again: playback stops, nothing else moves.
    const int32_t nextId = state().nextQueueEntryId;
    ASSERT_EQ(zarn_core_play(core), 1);
    ASSERT_EQ(zarn_core_replay_history_entry(core, finished, a), 1);
    EXPECT_STREQ(zarn_core_playback_status(core), "stopped");
    // An unchanged id counter shows that no queue entry was created, so the current performance
    // was not put back into the queue either.
    EXPECT_EQ(state().nextQueueEntryId, nextId);

    // For another singer: the current one goes to the head of the queue.
    ASSERT_EQ(zarn_core_replay_history_entry(core, finished, b), 1);
    EXPECT_EQ(zarn_core_current_singer_id(core), b);
    // The displaced performance joins the entry that was already waiting, and it goes in front of
    // it.
    ASSERT_EQ(zarn_core_queue_count(core), 2);
    EXPECT_EQ(zarn_core_queue_entry_singer_id(core, 0), a);
    // b was the partner in slot 0 and is now the singer, so he is taken out of the partner list.
    // Only the guest remains and moves up to slot 0.
    EXPECT_EQ(zarn_core_current_partner_id(core, 0), -1) << "the replaying singer is no partner of himself";
}

TEST_F(PerformanceHistoryTest, RefusedReplayStillRaisesQueueRevision) {
    perform(s, a);
    struct Case {
        const char* name;
        int32_t entry, singerId;
    };
    // Each row pairs one unknown id with a valid one, so the two lookups are shown to refuse
    // independently.
    const std::vector<Case> cases = {{"unknown entry", 999, a}, {"unknown singer", historyId(0), 999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read again for each row because the refusal in the row before has already raised it by
        // one.
        uint64_t revision = zarn_core_queue_revision(core);
        EXPECT_EQ(zarn_core_replay_history_entry(core, c.entry, c.singerId), 0);
        EXPECT_EQ(zarn_core_queue_revision(core), revision + 1);
    }
    // The song's library record now has another path.
    state().songs[0].path = "/elsewhere.mp3";
    // The history entry keeps the path it was performed with. A matching song id is not enough:
    // once the library record has a different path, replay refuses rather than play another file
    // under the old entry.
    EXPECT_EQ(zarn_core_replay_history_entry(core, historyId(0), a), 0);
    EXPECT_EQ(zarn_core_current_song_id(core), 0);
}

TEST_F(PerformanceHistoryTest, ResetEmptiesTheEventOnly) {
    enqueue(s, a);
    perform(t, b);
    // Taken after the setup, which moves these counters too, so that the checks below see only the
    // single step made by the reset.
    const uint64_t rotation = zarn_core_rotation_revision(core), queue = zarn_core_queue_revision(core),
                   history = zarn_core_history_revision(core);
    const int32_t songs = zarn_core_song_count(core);
    zarn_core_reset_event(core);
    EXPECT_EQ(zarn_core_singer_count(core), 0);
    EXPECT_EQ(zarn_core_queue_count(core), 0);
    EXPECT_EQ(zarn_core_history_count(core), 0);
    EXPECT_EQ(zarn_core_current_song_id(core), 0);
    EXPECT_EQ(zarn_core_rotation_revision(core), rotation + 1);
    EXPECT_EQ(zarn_core_queue_revision(core), queue + 1);
    EXPECT_EQ(zarn_core_history_revision(core), history + 1);
    EXPECT_EQ(zarn_core_song_count(core), songs);
    // The id counter survives the reset, so an id kept from the old event does not come to mean a
    // new singer.
    EXPECT_GT(zarn_core_add_singer(core, "New"), b) << "ids continue";
}

TEST_F(PerformanceHistoryTest, RestoredEntries) {
    const std::string known = zarn_core_song_path(core, 0);
    struct Case {
        const char* name;
        std::function<int()> restore;
        int result;
        const char* title;
        const char* singerName;
    };
    // The lambdas run only in the loop below, each on the history left by the rows before it. A
    // given singer name wins, as with Ann; an empty one falls back to the name in the rotation,
    // here A; an id the rotation lacks falls back to Singer. So an unknown id such as 77 is
    // accepted, while a negative one is refused. Times must not be negative or NaN.
    const std::vector<Case> cases = {
        {"library song by id", [&] { return zarn_core_restore_history_entry(core, s, a, "Ann", 100.5); }, 1, "s",
         "Ann"},
        {"path the library holds keeps the library's texts",
         [&] { return zarn_core_restore_history_file(core, known.c_str(), "Other", "Other", a, "", 5.0); }, 1, "s",
         "A"},
        {"unknown singer and empty name",
         [&] { return zarn_core_restore_history_entry(core, s, 77, nullptr, 5.0); }, 1, "s", "Singer"},
        {"new path keeps the given title",
         [&] { return zarn_core_restore_history_file(core, "/gone/Song.mp3", "Given", "", b, "Bo", 7.0); }, 1,
         "Given", "Bo"},
        {"negative time", [&] { return zarn_core_restore_history_entry(core, s, a, "", -1.0); }, 0, "", ""},
        {"NaN time", [&] { return zarn_core_restore_history_entry(core, s, a, "", std::nan("")); }, 0, "", ""},
        {"negative singer id", [&] { return zarn_core_restore_history_entry(core, s, -2, "", 1.0); }, 0, "", ""},
        {"unknown song", [&] { return zarn_core_restore_history_entry(core, 999, a, "", 1.0); }, 0, "", ""},
        {"empty path", [&] { return zarn_core_restore_history_file(core, "", "T", "", a, "", 1.0); }, 0, "", ""},
        {"provider that does not normalise",
         [&] { return zarn_core_restore_history_file_with_provider(core, "/x/y.mp3", "T", "", a, "", 1.0, "TOOLONG"); },
         0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New entries go to the end, so the old count is also the index of the entry about to be
        // added.
        const int32_t before = zarn_core_history_count(core);
        ASSERT_EQ(c.restore(), c.result);
        // The expected result doubles as the expected growth: 1 adds one entry, 0 adds none.
        ASSERT_EQ(zarn_core_history_count(core), before + c.result);
        if (c.result == 0) continue;
        EXPECT_STREQ(zarn_core_history_title(core, before), c.title);
        EXPECT_STREQ(zarn_core_history_singer_name(core, before), c.singerName);
    }
    // The provider is trimmed and put in upper case before it is stored. A value that fails this
    // step, such as TOOLONG above, refuses the whole entry.
    ASSERT_EQ(zarn_core_restore_history_file_with_provider(core, "/x/y.mp3", "", "", a, "", 1.0, " sc "), 1);
    EXPECT_STREQ(zarn_core_history_ruzazid_provider(core, zarn_core_history_count(core) - 1), "SC");

    // 32 KiB is 32768 bytes, so this text is one byte too long.
    std::string tooLong(32769, 'x');
    EXPECT_EQ(zarn_core_restore_history_entry(core, s, a, tooLong.c_str(), 1.0), 0);
    EXPECT_STREQ(zarn_core_last_error(core), "Text input is unterminated or longer than 32 KiB");
}

// Calls the append step directly on an empty library, without a core. With no title given, the
// file name without its extension is used, so Stem Title.mp3 becomes Stem Title. A path ending in
// a slash has no file name, which leaves the fixed text.
TEST(PerformanceHistoryAppend, TitleFallsBackToStemThenUnknownSong) {
    LibraryState state;
    Song named;
    named.path = "/gone/Stem Title.mp3";
    ASSERT_TRUE(appendRestoredHistory(state, named, 0, "", 1.0));
    EXPECT_EQ(state.history.back().song.title, "Stem Title");
    EXPECT_EQ(state.history.back().song.id, 0);
    Song bare;
    bare.path = "/gone/";
    ASSERT_TRUE(appendRestoredHistory(state, bare, 0, "", 1.0));
    EXPECT_EQ(state.history.back().song.title, "Unknown song");
}

TEST_F(PerformanceHistoryTest, RestoredPartners) {
    perform(s, a);
    // An id of -1 marks a guest, a positive id a singer, and 0 a partner known by name but not
    // tied to an id.
    zarn_partner guest{-1, "Gail"}, singerB{b, "Bea"}, self{a, "A"}, named{0, "Nobody"}, empty{b, ""};
    struct Case {
        const char* name;
        std::vector<zarn_partner> items;
        int result;
    };
    // A guest may only come last, a singer may appear once and not as his own partner, and every
    // partner needs a name. One bad item refuses the whole list.
    const std::vector<Case> cases = {
        {"guest followed by a singer", {guest, singerB}, 0},
        {"the entry's own singer", {self}, 0},
        {"an empty name", {empty}, 0},
        {"the same singer twice", {singerB, singerB}, 0},
        {"a singer then a guest", {singerB, guest}, 1},
        {"a named partner without id", {named}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t revision = zarn_core_history_revision(core);
        EXPECT_EQ(zarn_core_restore_history_partners(core, 0, c.items.data(), static_cast<int32_t>(c.items.size())),
                  c.result);
        // The result is also the revision step: a refused restore leaves the history revision
        // alone, unlike a refused replay, which still raises the queue revision.
        EXPECT_EQ(zarn_core_history_revision(core), revision + static_cast<uint64_t>(c.result));
        if (c.result == 1) {
            EXPECT_EQ(zarn_core_history_partner_id(core, 0, 0), c.items[0].singerId);
            // The list replaces the one before it: after the second accepted row, slot 0 holds
            // Nobody and no longer Bea.
            EXPECT_STREQ(zarn_core_history_partner_name(core, 0, 0), c.items[0].name) << "stored as given";
        }
    }
    EXPECT_EQ(zarn_core_restore_history_partners(core, 0, nullptr, 1), 0);
    EXPECT_EQ(zarn_core_restore_history_partners(core, 1, &guest, 1), 0) << "no entry 1";
}

TEST_F(PerformanceHistoryTest, RestoredArchiveIdentities) {
    // The library entry alone; the restore entries never read the archive.
    Song pair;
    pair.path = "/nonexistent-zarn-media/pair.zip";
    pair.title = "Pair";
    int32_t zip = state().addSong(pair);
    ASSERT_GT(zip, 0);
    perform(zip, a);
    perform(s, b);
    zarn_zip_member audio{"song.mp3", 0x1234, 1000}, graphics{"song.cdg", 0x5678, 2000};
    zarn_zip_member same{"song.mp3", 1, 1}, unnamed{"", 1, 1};
    struct Case {
        const char* name;
        int32_t n;
        zarn_zip_member* first;
        zarn_zip_member* second;
        int result;
    };
    // The first number is a history index: 0 is the .zip performance and 1 the plain song,
    // following the order of the two perform calls. Both members must be present with distinct,
    // non-empty names; audio and same differ in their other fields, so that refusal rests on the
    // name.
    const std::vector<Case> cases = {
        {"a pair on a .zip song", 0, &audio, &graphics, 1},
        {"equal member names", 0, &audio, &same, 0},
        {"an empty name", 0, &unnamed, &graphics, 0},
        {"a missing member", 0, &audio, nullptr, 0},
        {"a song that is no .zip", 1, &audio, &graphics, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zarn_core_restore_history_archive_identity(core, c.n, c.first, c.second), c.result);
    }
    // The refusals left the first identity in place.
    ASSERT_TRUE(state().history[0].song.zipIdentity);
    EXPECT_EQ(state().history[0].song.zipIdentity->graphics.name, "song.cdg");

    int32_t queued = enqueue(zip, b);
    // The queue variant looks an entry up by id, not by position, so 999 finds nothing.
    EXPECT_EQ(zarn_core_restore_queue_entry_archive_identity(core, queued, &audio, &graphics), 1);
    EXPECT_EQ(zarn_core_restore_queue_entry_archive_identity(core, 999, &audio, &graphics), 0);
    ASSERT_EQ(zarn_core_activate_queue_entry(core, queued), 1);
    ASSERT_EQ(zarn_core_play(core), 1);
    // The variant for the current performance takes no id and is refused during playback; the same
    // call succeeds once playback has stopped.
    EXPECT_EQ(zarn_core_restore_current_archive_identity(core, &audio, &graphics), 0) << "while playing";
    zarn_core_stop(core);
    EXPECT_EQ(zarn_core_restore_current_archive_identity(core, &audio, &graphics), 1);
}

TEST_F(PerformanceHistoryTest, RestoredCurrentPartnersNeedAStoppedPerformance) {
    ASSERT_EQ(zarn_core_activate_queue_entry(core, enqueue(s, a)), 1);
    int32_t partners[] = {b};
    ASSERT_EQ(zarn_core_play(core), 1);
    EXPECT_EQ(zarn_core_restore_current_partners(core, partners, 1, "Gail"), 0);
    zarn_core_pause(core);
    // Paused does not count as stopped, so the partners stay locked until the stop below.
    EXPECT_EQ(zarn_core_restore_current_partners(core, partners, 1, "Gail"), 0);
    zarn_core_stop(core);
    EXPECT_EQ(zarn_core_restore_current_partners(core, partners, 1, "Gail"), 1);
    EXPECT_EQ(zarn_core_current_partner_id(core, 1), -1);
    // The array holds a single id, so a count of 5 has to be refused before any element is read.
    EXPECT_EQ(zarn_core_restore_current_partners(core, partners, 5, nullptr), 0);
    // Guest names have a tighter limit than the 32 KiB for general text: 1025 bytes are already
    // refused.
    std::string longGuest(1025, 'g');
    EXPECT_EQ(zarn_core_restore_current_partners(core, partners, 1, longGuest.c_str()), 0);
}

}  // namespace
}  // namespace zarn::core::testing
