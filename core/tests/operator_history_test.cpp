// The operator history through its C entries and on a bare LibraryState:
// transactions, undo and redo of every kind of rotation change, the bounds
// of the undo stack, outside changes and refused restores.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "history/list_delta.h"
#include "history/operator_history.h"
#include "zarn/history.h"

namespace zarn::core::testing {
namespace {

// Everything of the rotation that undo and redo must bring back.
struct RotationView {
    // Part of the comparison, so a redo must bring it back exactly; after an undo the tests set it
    // to the earlier value first, because an undo leaves the counter where it is.
    int32_t nextSingerId = 0;
    std::vector<std::pair<int32_t, std::string>> singers;
    std::vector<std::string> queue;  // one text per entry: ids, names, song, partners
    std::string current;

    // Compares member by member and in order, so two views with the same entries in a different
    // order are unequal, and a field added here is compared without further work.
    friend bool operator==(const RotationView&, const RotationView&) = default;
};

// Flattens an entry into one line, so that every copied text inside it takes part in the
// comparison. Entry 3 of singer 1 named A, with song 1 at /z/one.mp3 and empty partner slots,
// gives 3/1:A/1/z/one.mp3|0=|0=|0=|0=.
std::string describe(const QueueEntry& e) {
    std::string text = std::to_string(e.id) + "/" + std::to_string(e.singerId) + ":" + e.singerName + "/" +
                       std::to_string(e.song.id) + e.song.path;
    // Writes all four slots, empty ones too: a name left behind in a slot whose id is 0 would
    // otherwise go unseen.
    for (int i = 0; i < 4; ++i) text += "|" + std::to_string(e.partnerIds[i]) + "=" + e.partnerNames[i];
    return text;
}

// Copies everything by value, so a view taken before a change stays as it was while the state
// moves on. The entry id counter, the revisions and the playback state are not in it; a test that
// cares about those must read them itself.
RotationView viewOf(const LibraryState& state) {
    RotationView view;
    view.nextSingerId = state.nextSingerId;
    for (const Singer& s : state.singers) view.singers.emplace_back(s.id, s.name);
    for (const QueueEntry& e : state.queue) view.queue.push_back(describe(e));
    view.current = state.current ? describe(*state.current) : "none";
    return view;
}

class OperatorHistoryTest : public TwoSingerFixture {
protected:
    // Runs `change` in one transaction and answers the commit's result.
    int transaction(const std::function<void()>& change) {
        // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot stand in a
        // function that returns int. After a failed begin the change still runs, and the commit's
        // result is what the caller sees.
        EXPECT_EQ(zarn_core_begin_operator_transaction(core), 1);
        change();
        return zarn_core_commit_operator_transaction(core);
    }
};

// Each case gets a fresh core with three entries, makes its change as one transaction, then goes
// one step back and one step forward, comparing whole views each time.
TEST_F(OperatorHistoryTest, EveryRotationChangeUndoesAndRedoes) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // The lambdas hold only this and read the ids when they run, so they see the singers and songs
    // made by the latest SetUp. An ASSERT inside one leaves just that lambda; the ASSERT on the
    // commit's result is what ends the test when nothing was recorded.
    const std::vector<Case> cases = {
        {"add singer", [this] { zarn_core_add_singer(core, "C"); }},
        {"rename singer", [this] { zarn_core_rename_singer(core, a, "Alice"); }},
        {"delete singer with songs",
         [this] { ASSERT_EQ(zarn_core_delete_singer(core, b), 1); }},
        {"move singer", [this] { zarn_core_move_singer_before(core, b, a); }},
        {"enqueue", [this] { zarn_core_enqueue_for_singer(core, t, a); }},
        {"remove entry", [this] { zarn_core_remove_queue_entry(core, queueIds()[1]); }},
        {"move entry to top",
         [this] { zarn_core_move_queue_entry_to_top(core, queueIds().back()); }},
        {"clear queue", [this] { zarn_core_clear_queue(core); }},
        {"activate entry",
         [this] { ASSERT_EQ(zarn_core_activate_queue_entry(core, queueIds()[0]), 1); }},
        {"guest partner",
         [this] {
             // One partner who is a singer and one guest given by name, so a single step has to
             // carry both kinds of slot.
             int32_t partners[] = {b};
             ASSERT_EQ(zarn_core_set_queue_entry_partners(core, queueIds()[0], partners, 1, "Guest Gail"), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run inside one test, so the core of the previous round is freed here before
        // SetUp makes the next one.
        zarn_core_free(core);
        SetUp();
        // Singer b gets two entries and singer a one, with both songs in use, so deleting b takes
        // entries along and the moves have something to pass.
        enqueue(s, a);
        enqueue(t, b);
        enqueue(s, b);
        const RotationView before = viewOf(state());
        ASSERT_EQ(transaction([&] { c.change(); }), 1);
        const RotationView after = viewOf(state());
        // Guards against a case that does nothing visible, for which undo and redo would pass
        // trivially. The singer counter is left out on purpose: a change of that alone would not
        // prove a step.
        ASSERT_NE(before.singers == after.singers && before.queue == after.queue && before.current == after.current,
                  true);
        // However many parts a change touches, such as a singer together with its entries, it
        // counts as one step.
        EXPECT_EQ(zarn_core_undo_count(core), 1);

        ASSERT_EQ(zarn_core_undo(core), 1);
        RotationView undone = viewOf(state());
        undone.nextSingerId = before.nextSingerId;  // counters never fall back
        EXPECT_EQ(undone, before);
        EXPECT_EQ(zarn_core_redo_count(core), 1);
        ASSERT_EQ(zarn_core_redo(core), 1);
        // No field is adjusted here: the undo kept the counter at its later value, so the redone
        // view must match in full.
        EXPECT_EQ(viewOf(state()), after);
        EXPECT_EQ(zarn_core_undo_count(core), 1);
        EXPECT_EQ(zarn_core_redo_count(core), 0);
    }
}

// Fixes the answers of the C entries: a commit gives 1 for a recorded step, 0 when nothing changed
// and -1 when nothing is open or the core is null, while begin and undo give 0 when they refuse.
TEST_F(OperatorHistoryTest, TransactionProtocol) {
    EXPECT_EQ(zarn_core_commit_operator_transaction(core), -1) << "nothing open";
    EXPECT_EQ(zarn_core_commit_operator_transaction(nullptr), -1);
    EXPECT_EQ(zarn_core_begin_operator_transaction(nullptr), 0);
    EXPECT_EQ(zarn_core_undo(nullptr), 0);

    // Leaves no step to undo and one to redo, the position from which the following counts are
    // read.
    ASSERT_EQ(transaction([&] { zarn_core_rename_singer(core, a, "Ann"); }), 1);
    ASSERT_EQ(zarn_core_undo(core), 1);
    ASSERT_EQ(zarn_core_redo_count(core), 1);

    // A commit that changed nothing closes, records nothing, keeps redo.
    EXPECT_EQ(transaction([] {}), 0);
    EXPECT_EQ(zarn_core_operator_transaction_open(core), 0);
    EXPECT_EQ(zarn_core_undo_count(core), 0);
    EXPECT_EQ(zarn_core_redo_count(core), 1);

    // The transaction opened here must survive the refused calls below, since the commit at the
    // end still has to record the rename.
    ASSERT_EQ(zarn_core_begin_operator_transaction(core), 1);
    EXPECT_EQ(zarn_core_begin_operator_transaction(core), 0) << "a second begin";
    EXPECT_EQ(zarn_core_operator_transaction_open(core), 1);
    EXPECT_EQ(zarn_core_undo(core), 0) << "undo while open";
    // One step is waiting for redo at this point, so the 0 comes from the open transaction and not
    // from an empty stack.
    EXPECT_EQ(zarn_core_redo(core), 0) << "redo while open";
    zarn_core_rename_singer(core, b, "Bea");
    EXPECT_EQ(zarn_core_commit_operator_transaction(core), 1);
    EXPECT_EQ(zarn_core_redo_count(core), 0) << "a new step empties redo";
}

// A step can be undone only from the rotation it led to. The second rename runs outside any
// transaction, so the next undo finds a rotation the history does not know, changes nothing and
// drops both stacks.
TEST_F(OperatorHistoryTest, OutsideChangeResetsTheHistory) {
    ASSERT_EQ(transaction([&] { zarn_core_rename_singer(core, a, "Ann"); }), 1);
    zarn_core_rename_singer(core, b, "Outside");
    EXPECT_EQ(zarn_core_undo(core), 0);
    EXPECT_EQ(zarn_core_undo_count(core), 0);
    EXPECT_EQ(zarn_core_redo_count(core), 0);
    EXPECT_EQ(state().singers[1].name, "Outside");

    // A cancelled transaction that changed the rotation: the next begin resets.
    ASSERT_EQ(transaction([&] { zarn_core_rename_singer(core, a, "Ann2"); }), 1);
    // Cancelling closes the transaction but does not take the rename back. The old step is
    // therefore still counted afterwards, and only the next begin notices the difference and
    // empties the stack.
    ASSERT_EQ(zarn_core_begin_operator_transaction(core), 1);
    zarn_core_rename_singer(core, a, "Cancelled");
    zarn_core_cancel_operator_transaction(core);
    EXPECT_EQ(zarn_core_undo_count(core), 1);
    EXPECT_EQ(zarn_core_begin_operator_transaction(core), 1);
    EXPECT_EQ(zarn_core_undo_count(core), 0);
}

// Unlike an outside rotation change, playing or losing a song does not invalidate the recorded
// steps. The undo is refused as a whole, and its step stays on the stack.
TEST_F(OperatorHistoryTest, RefusedUndoLeavesEverythingInPlace) {
    struct Case {
        const char* name;
        std::function<void()> step;     // the recorded change
        std::function<void()> outside;  // what then blocks its undo
    };
    // Undoing an activation would replace the current song, which is refused while it plays and
    // while it is paused. Undoing a removal would bring back an entry whose song must still be in
    // the library.
    const std::vector<Case> cases = {
        {"current changed while playing",
         [this] { zarn_core_activate_queue_entry(core, queueIds()[0]); },
         [this] { ASSERT_EQ(zarn_core_play(core), 1); }},
        {"current changed while paused",
         [this] { zarn_core_activate_queue_entry(core, queueIds()[0]); },
         [this] {
             zarn_core_play(core);
             zarn_core_pause(core);
         }},
        {"song left the library",
         [this] { zarn_core_remove_queue_entry(core, queueIds()[0]); },
         [this] {
             // Library work is not a rotation change; drop the song directly.
             LibraryState& st = state();
             st.songs.erase(st.songs.begin());
             // The id index has to follow the erased song by hand: one position is left, 0, and
             // the old index would still describe the longer list.
             st.songIdIndex = {0};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zarn_core_free(core);
        SetUp();
        enqueue(s, a);
        enqueue(t, b);
        ASSERT_EQ(transaction([&] { c.step(); }), 1);
        c.outside();
        // Taken after the blocking change, so the comparison below shows what the refused undo did
        // and nothing else.
        const RotationView before = viewOf(state());
        EXPECT_EQ(zarn_core_undo(core), 0);
        EXPECT_EQ(viewOf(state()), before);
        EXPECT_EQ(zarn_core_undo_count(core), 1);
        EXPECT_EQ(zarn_core_redo_count(core), 0);
    }
}

// Undo removes the singer but does not give the id back. If it did, the next singer would get the
// same id, and one id would have stood for two different singers.
TEST_F(OperatorHistoryTest, UndoneAddKeepsItsIdUsed) {
    int32_t added = 0;
    ASSERT_EQ(transaction([&] { added = zarn_core_add_singer(core, "C"); }), 1);
    ASSERT_EQ(zarn_core_undo(core), 1);
    EXPECT_EQ(zarn_core_singer_count(core), 2);
    EXPECT_GT(zarn_core_add_singer(core, "D"), added);
}

// A singer's name is copied into its own entries and into the partner slots of others. The setup
// puts a in both places, since an undo that restored only the singer list would leave the new name
// in the queue.
TEST_F(OperatorHistoryTest, RenameUndoRenamesTheSingersEntries) {
    int32_t entry = enqueue(s, a);
    int32_t partners[] = {a};
    ASSERT_EQ(zarn_core_set_queue_entry_partners(core, enqueue(t, b), partners, 1, nullptr), 1);
    ASSERT_EQ(transaction([&] { zarn_core_rename_singer(core, a, "Alice"); }), 1);
    ASSERT_EQ(zarn_core_undo(core), 1);
    EXPECT_EQ(state().queue[0].id, entry);
    EXPECT_EQ(state().queue[0].singerName, "A");
    EXPECT_EQ(state().queue[1].partnerNames[0], "A");
}

TEST_F(OperatorHistoryTest, UndoStackKeepsTheNewest512Steps) {
    // Round i renames to A followed by i, so the 513 steps end at A512. The last commit pushes out
    // the step from A to A0; the oldest one left leads from A0 to A1, and undoing all 512 stops at
    // A0.
    for (int i = 0; i < 513; ++i)
        ASSERT_EQ(transaction([&] { zarn_core_rename_singer(core, a, ("A" + std::to_string(i)).c_str()); }), 1);
    EXPECT_EQ(zarn_core_undo_count(core), 512);
    int undone = 0;
    while (zarn_core_undo(core) == 1) ++undone;
    EXPECT_EQ(undone, 512);
    EXPECT_EQ(state().singers[0].name, "A0") << "the first rename was the one dropped";
}

// Restores built by hand: the checks of restoreOperatorSnapshot.
TEST(OperatorSnapshotRestore, RefusesInconsistentSnapshots) {
    struct Case {
        const char* name;
        // Alters a snapshot that has just been restored successfully, so a refusal can only come
        // from this alteration.
        std::function<void(OperatorSnapshot&)> spoil;
    };
    // In the partner slots a positive number is a singer's id, -1 a guest whose text is kept in
    // guestTexts under the entry's id, and 0 an empty slot; singers come first, then the guest,
    // then the empty slots. Ids must lie below their counter: with singers 1 and 2 a counter of 2
    // is refused, as the next singer added would get an id already in use.
    const std::vector<Case> cases = {
        {"guest text without a guest slot", [](OperatorSnapshot& s) { s.guestTexts.push_back({2, "Gail"}); }},
        {"partner after an empty slot", [](OperatorSnapshot& s) { s.queue[0].partnerIds = {2, 0, 1, 0}; }},
        {"singer after a guest",
         [](OperatorSnapshot& s) {
             // The guest text is supplied as well, so the order of the slots is the only thing
             // wrong here.
             s.queue[0].partnerIds = {-1, 2, 0, 0};
             s.guestTexts.push_back({s.queue[0].id, "Gail"});
         }},
        {"partner is the entry's own singer", [](OperatorSnapshot& s) { s.queue[0].partnerIds = {1, 0, 0, 0}; }},
        {"unknown partner", [](OperatorSnapshot& s) { s.queue[0].partnerIds = {9, 0, 0, 0}; }},
        {"guest slot without a text", [](OperatorSnapshot& s) { s.queue[0].partnerIds = {-1, 0, 0, 0}; }},
        {"unknown song", [](OperatorSnapshot& s) { s.queue[1].songId = 99; }},
        {"unknown singer", [](OperatorSnapshot& s) { s.queue[1].singerId = 99; }},
        {"repeated entry id", [](OperatorSnapshot& s) { s.queue[1].id = s.queue[0].id; }},
        {"singer id at the counter", [](OperatorSnapshot& s) { s.singerCounter = 2; }},
        {"entry id at the counter", [](OperatorSnapshot& s) { s.queueCounter = s.queue[1].id; }},
        {"blank singer name", [](OperatorSnapshot& s) { s.singers[0].name = " \t"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryState state;
        int32_t song = state.addSongFromFile("/z/one.mp3", "One", "X", "mp3");
        int32_t first = state.addSinger("A"), second = state.addSinger("B");
        ASSERT_GT(state.enqueueForSinger(song, first), 0);
        ASSERT_GT(state.enqueueForSinger(song, second), 0);
        OperatorSnapshot snapshot = captureOperatorSnapshot(state);
        ASSERT_TRUE(restoreOperatorSnapshot(state, snapshot)) << "the unspoilt snapshot restores";
        c.spoil(snapshot);
        const RotationView before = viewOf(state);
        // Read after the successful restore, which raises the revision too, so the difference
        // below belongs to the refused one alone.
        const uint64_t revision = state.rotationRevision;
        EXPECT_FALSE(restoreOperatorSnapshot(state, snapshot));
        // A refusal is all or nothing: no singer, entry or current song may have been replaced
        // before the fault was found.
        EXPECT_EQ(viewOf(state), before);
        EXPECT_EQ(state.rotationRevision, revision + 1) << "raised whatever the outcome";
    }
}

// The history trusts a fresh capture without a whole restore only when the
// restore would change nothing: each case says whether it would, and a
// "keeps" answer must hold against the restore itself.
TEST(OperatorSnapshotRestore, KnowsWhenARestoreWouldKeepTheState) {
    struct Case {
        const char* name;
        std::function<void(LibraryState&)> spoil;
        bool keeps;
    };
    // These cases spoil the state before it is captured, so the snapshot agrees with the state and
    // carries the same fault. What counts is whether a restore would refuse it, or write something
    // different over it.
    const std::vector<Case> cases = {
        {"as the edits left it", [](LibraryState&) {}, true},
        {"singer partners named as their singers",
         [](LibraryState& s) { ASSERT_TRUE(s.setQueuedEntryPartners(s.queue[0].id, std::vector<int32_t>{2}, "")); },
         true},
        {"a partner's name out of date",
         [](LibraryState& s) {
             // The partner is first set properly, which names the slot after singer 2. Making that
             // name stale afterwards means a restore would write B over Old, so the state would
             // not be kept.
             ASSERT_TRUE(s.setQueuedEntryPartners(s.queue[0].id, std::vector<int32_t>{2}, ""));
             s.queue[0].partnerNames[0] = "Old";
         },
         false},
        {"a guest partner",
         [](LibraryState& s) { ASSERT_TRUE(s.setQueuedEntryPartners(s.queue[0].id, std::vector<int32_t>{}, "Gail")); },
         false},
        {"a singer name the restore cleans", [](LibraryState& s) { s.singers[0].name = "A\t"; }, false},
        {"song copies older than the library", [](LibraryState& s) { ++s.songRevision; }, false},
        {"a song no longer in the library", [](LibraryState& s) { s.queue[1].song.id = 99; }, false},
        {"an entry of an unknown singer", [](LibraryState& s) { s.queue[1].singerId = 99; }, false},
        {"a repeated entry id", [](LibraryState& s) { s.queue[1].id = s.queue[0].id; }, false},
        {"an entry id at the counter", [](LibraryState& s) { s.nextQueueEntryId = s.queue[1].id; }, false},
        {"playing with nothing current", [](LibraryState& s) { s.playbackState = kPlaying; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryState state;
        int32_t song = state.addSongFromFile("/z/one.mp3", "One", "X", "mp3");
        int32_t first = state.addSinger("A"), second = state.addSinger("B");
        ASSERT_GT(state.enqueueForSinger(song, first), 0);
        ASSERT_GT(state.enqueueForSinger(song, second), 0);
        c.spoil(state);
        const OperatorSnapshot snapshot = captureOperatorSnapshot(state);
        const bool keeps = restoreKeepsState(state, snapshot);
        EXPECT_EQ(keeps, c.keeps);
        // A false answer is not held against the restore: being too careful costs a whole restore,
        // whereas a wrong true would leave a bad state in place.
        if (!keeps) continue;
        const RotationView before = viewOf(state);
        ASSERT_TRUE(restoreOperatorSnapshot(state, snapshot));
        EXPECT_EQ(viewOf(state), before);
    }
}

// A restore that only reorders live entries (moved in place) must give
// what one that rebuilds them gives: each entry by id, in the snapshot's
// order, named after the snapshot's singers.
TEST(OperatorSnapshotRestore, ReordersKeepEveryEntry) {
    struct Case {
        const char* name;
        std::function<void(std::vector<QueueSlot>&)> reorder;
        // When set, the snapshot also gives the second singer a new name, which must reach its
        // entries whether they move or stay. The default lets the other cases leave it out.
        bool renameSecondSinger = false;
    };
    // Ranges are half-open, so from 2 to 10 covers positions 2 to 9 of the twelve entries.
    auto begin = [](std::vector<QueueSlot>& q, ptrdiff_t at) { return q.begin() + at; };
    const std::vector<Case> cases = {
        {"reverse a stretch", [&](auto& q) { std::reverse(begin(q, 2), begin(q, 10)); }},
        {"rotate a stretch", [&](auto& q) { std::rotate(begin(q, 1), begin(q, 4), begin(q, 11)); }},
        {"swap the ends", [](auto& q) { std::swap(q.front(), q.back()); }},
        {"cycles of three and two with a rename",
         [](auto& q) {
             // Positions 3, 4 and 5 become the old 4, 5 and 3, a cycle of three; the swap of 7 and
             // 9 is a cycle of two, and the rest stay put.
             std::rotate(q.begin() + 3, q.begin() + 4, q.begin() + 6);
             std::swap(q[7], q[9]);
         },
         true},
        {"one entry dropped from the middle", [](auto& q) { q.erase(q.begin() + 5); }, true},
        {"no reorder, a rename", [](auto&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryState state;
        const int32_t songs[] = {state.addSongFromFile("/z/one.mp3", "One", "X", "mp3"),
                                 state.addSongFromFile("/z/two.mp3", "Two", "Y", "mp3")};
        const int32_t singers[] = {state.addSinger("A"), state.addSinger("B"), state.addSinger("C")};
        // Song and singer both change from one entry to the next, so a mix-up of neighbours shows
        // in the text. The second singer owns positions 1, 4, 7 and 10; in the cycles case 4 and 7
        // move while 1 and 10 stay, which tests the rename on both.
        for (int i = 0; i < 12; ++i) ASSERT_GT(state.enqueueForSinger(songs[i % 2], singers[i % 3]), 0);
        // Copies of the entries as they were, found by id. Entry ids are below the counter, so a
        // table of that size has room for each; it must be filled before the restore moves the
        // entries.
        std::vector<QueueEntry> byId(static_cast<size_t>(state.nextQueueEntryId));
        for (const QueueEntry& e : state.queue) byId[static_cast<size_t>(e.id)] = e;

        OperatorSnapshot snapshot = captureOperatorSnapshot(state);
        c.reorder(snapshot.queue);
        if (c.renameSecondSinger) snapshot.singers[1].name = "Bea";
        ASSERT_TRUE(restoreOperatorSnapshot(state, snapshot));

        std::vector<std::string> expected;
        for (const QueueSlot& slot : snapshot.queue) {
            QueueEntry entry = byId[static_cast<size_t>(slot.id)];
            // Only the singer's name may differ from the old copy. The three ids are consecutive,
            // so the distance from the first is the index: with ids 1, 2 and 3, singer 2 reads
            // index 1.
            entry.singerName = snapshot.singers[static_cast<size_t>(slot.singerId - singers[0])].name;
            expected.push_back(describe(entry));
        }
        EXPECT_EQ(viewOf(state).queue, expected);
        // The restored state, captured again, must give back the snapshot it came from.
        EXPECT_TRUE(captureOperatorSnapshot(state).sameContent(snapshot));
    }
}

// A delta keeps order and content apart: links for what follows what, items for what was added,
// removed or altered. A pure move must therefore store no items, and a rename no links.
TEST(OperatorListDelta, StoresOnlyWhatChanged) {
    auto singers = [](std::vector<int32_t> ids) {
        std::vector<Singer> list;
        // The name follows from the id, so the same id in two lists is the same item unless a test
        // renames it.
        for (int32_t id : ids) list.push_back({id, "S" + std::to_string(id)});
        return list;
    };
    struct Case {
        const char* name;
        std::vector<Singer> before, after;
        size_t links, items;
    };
    std::vector<Singer> renamed = singers({1, 2, 3});
    renamed[1].name = "New";
    // The link counts can be traced as a chain of next links that includes the head. Going from 1
    // 2 3 4 to 1 3 2 4 changes what follows 1, 2 and 3, which makes three; removing the first of 1
    // 2 3 changes the head and drops the link of 1, which makes two.
    const std::vector<Case> cases = {
        {"two empty lists", {}, {}, 0, 0},
        {"same ids in place", singers({1, 2, 3}), singers({1, 2, 3}), 0, 0},
        {"one rename", singers({1, 2, 3}), renamed, 0, 1},
        {"one move", singers({1, 2, 3, 4}), singers({1, 3, 2, 4}), 3, 0},
        {"one added at the end", singers({1, 2}), singers({1, 2, 3}), 2, 1},
        {"first removed", singers({1, 2, 3}), singers({2, 3}), 2, 1},
        // Ids far apart take the hashed tables instead of the flat ones.
        {"scattered ids moved", singers({1, 2000000000, 7}), singers({2000000000, 1, 7}), 3, 0},
        {"scattered id added", singers({5, 9}), singers({5, 1500000000, 9}), 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListDelta<Singer> delta = diffList(c.before, c.after);
        EXPECT_EQ(delta.linkChanges.size(), c.links);
        EXPECT_EQ(delta.itemChanges.size(), c.items);
        // One delta serves both ways: undo starts from the later list, redo from the earlier one.
        auto undone = applyListDelta(c.after, delta, Direction::Undo);
        auto redone = applyListDelta(c.before, delta, Direction::Redo);
        // A list that does not match gives an empty result, so both must be checked before they
        // are read.
        ASSERT_TRUE(undone && redone);
        ASSERT_EQ(undone->size(), c.before.size());
        for (size_t i = 0; i < c.before.size(); ++i) EXPECT_TRUE(sameItem((*undone)[i], c.before[i]));
        ASSERT_EQ(redone->size(), c.after.size());
        for (size_t i = 0; i < c.after.size(); ++i) EXPECT_TRUE(sameItem((*redone)[i], c.after[i]));
        // Applying in the wrong direction finds the list does not match.
        if (c.links + c.items > 0) {
            // An empty delta fits either list, so this holds only where something changed.
            EXPECT_FALSE(applyListDelta(c.before, delta, Direction::Undo));
        }
    }
    // Ids must be unique and not 0; a list that breaks this is refused with an exception, not with
    // an empty delta.
    EXPECT_THROW(diffList(singers({1, 1}), singers({1})), std::invalid_argument);
    EXPECT_THROW(diffList(singers({0, 2}), singers({2})), std::invalid_argument);
}

// Many long renames: the steps count well over 128 MiB together, so the
// oldest go while more than one remains.
TEST(OperatorHistoryBytes, EvictsOldestStepsAboveTheByteBudget) {
    LibraryState state;
    for (int i = 0; i < 4000; ++i) ASSERT_GT(state.addSinger("S" + std::to_string(i)), 0);
    // The limit of 512 steps is far above the six rounds, so only the byte budget can drop a step
    // here.
    OperatorHistory history(512);
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(history.beginTransaction(state));
        std::string name(4000, static_cast<char>('a' + round));
        // The names are written straight into the state, so the commit has to find the change with
        // no edit method having reported it.
        for (Singer& singer : state.singers) singer.name = name;
        ASSERT_TRUE(history.commitTransaction(state));
        // A step holds old and new names: 4000 singers times 4000 bytes times two is 32,000,000
        // bytes. The first step is about half that, as its old names are short. After the fifth
        // commit the sum is about 144,000,000, above 134,217,728, so the oldest goes and four
        // remain.
        uint64_t steps = history.undoCount();
        // About 32 MiB a step: four fit, a fifth does not.
        EXPECT_EQ(steps, std::min<uint64_t>(round + 1, 4)) << "round " << round;
        EXPECT_LE(history.deltaBytes(), 134217728u);
        // The budget covers the steps alone; the resident figure also counts the snapshot the
        // history keeps as its baseline.
        EXPECT_GT(history.residentBytes(), history.deltaBytes());
    }
    ASSERT_TRUE(history.undo(state));
    // The last round wrote f, so one undo leads back to the e of the round before.
    EXPECT_EQ(state.singers[0].name, std::string(4000, 'e'));
}


// The open transaction's log is linked into the state; a state that goes
// first must not leave the history pointing at it.
TEST(OperatorHistoryLifetime, StateMayGoBeforeItsHistory) {
    // Declared outside the inner block, so it outlives the state, which is destroyed while the
    // transaction is still open.
    OperatorHistory history(512);
    {
        LibraryState state;
        state.addSinger("A");
        ASSERT_TRUE(history.beginTransaction(state));
        state.addSinger("B");
    }
    EXPECT_TRUE(history.transactionOpen());
    // Cancelling must work with the state already gone, closing the transaction without reaching
    // into it.
    history.cancelTransaction();
    EXPECT_FALSE(history.transactionOpen());
}

// Long random runs of edits, undos and redos on two equal nights. The first
// history reads its commits from the edits' change log; the second is made
// to capture and compare the whole rotation at every commit and to check
// every entry at every restore, as the history always did (an unlogged
// revision raise and a library revision raise after each edit). After each
// step both nights and both histories' figures agree, and the rotation is
// the one recorded when its place on the stack was committed.
class RandomNight {
public:
    // Both nights start equal. Twenty entries over four songs and five singers give each pairing
    // exactly once. The generator yields the same numbers on every platform and is reduced with a
    // plain remainder, so a failing seed can be run again.
    explicit RandomNight(uint32_t seed) : random_(seed) {
        for (LibraryState* night : {&logged, &whole}) {
            for (int i = 0; i < 4; ++i)
                night->addSongFromFile("/z/song" + std::to_string(i) + ".mp3", "Song " + std::to_string(i), "X", "mp3");
            for (int i = 0; i < 5; ++i) night->addSinger("Singer " + std::to_string(i));
            for (int i = 0; i < 20; ++i) night->enqueueForSinger(1 + i % 4, 1 + i % 5);
        }
    }

    // One edit, its arguments drawn from the logged night and run on both.
    void edit() {
        // All random numbers are drawn before the loop over the nights; drawing inside it would
        // give the two nights different edits. When a list is empty, an id that nobody holds is
        // used, so refused edits are tried as well.
        const LibraryState& s = logged;
        const int32_t singer = s.singers.empty() ? 99 : pick(s.singers).id;
        const int32_t other = s.singers.empty() ? 98 : pick(s.singers).id;
        const int32_t entry = s.queue.empty() ? 97 : pick(s.queue).id;
        const int32_t otherEntry = s.queue.empty() ? 96 : pick(s.queue).id;
        const int32_t song = 1 + static_cast<int32_t>(random_() % 5);  // 5 is no song
        const std::string name = pick(std::vector<std::string>{"Ann", "Bo", std::string(20, 'n'), "\xFF", " "}) +
                                 std::to_string(random_() % 3);
        // Kinds 17 to 19 become 10, so setting partners comes up in 4 of 20 draws. Deleting a
        // singer also needs a one in four chance, and clearing the queue needs both flags, so the
        // lists seldom run empty.
        int kind = static_cast<int>(random_() % 20);
        if (kind >= 17) kind = 10;  // guests often, so their list grows
        std::vector<int32_t> partners;
        if (random_() % 2 == 0) partners.push_back(other);
        const std::string guest = random_() % 2 == 0 ? "Guest " + std::to_string(random_() % 3) : "";
        const bool flagA = random_() % 2 == 0, flagB = random_() % 2 == 0, rare = random_() % 4 == 0;
        for (LibraryState* night : {&logged, &whole}) {
            LibraryState& n = *night;
            switch (kind) {
                case 0: n.addSinger(name); break;
                case 1: n.updateSinger(singer, name); break;
                case 2: if (rare) n.deleteSinger(singer); break;
                case 3: n.moveSingerBefore(singer, flagA ? 0 : other); break;
                case 4: n.enqueueForSinger(song, singer); break;
                case 5: n.removeQueuedEntry(entry); break;
                case 6: n.moveQueuedEntry(entry, flagA ? 1 : -1); break;
                case 7: n.moveQueuedEntryToTop(entry); break;
                case 8: n.moveQueuedEntryToSingerBefore(entry, singer, flagA ? 0 : otherEntry); break;
                case 9: n.readyQueuedSong(entry, flagA, flagB); break;
                case 10: n.setQueuedEntryPartners(entry, partners, guest); break;
                case 11:
                    if (n.current) n.setCurrentPartners(n.current->song.id, n.current->singerId, partners, guest);
                    break;
                case 12: n.activateQueuedEntry(entry); break;
                case 13: flagA ? n.advanceToNextQueued() : n.advanceForSinger(singer); break;
                case 14: if (flagA) n.restoreCurrent(song, singer); else n.clearCurrent(); break;
                case 15: if (flagA) n.previous(); else n.moveCurrentToSingerBefore(singer, 0); break;
                default: if (flagA && flagB) n.clearQueue(); else n.advance(); break;
            }
        }
        ++whole.queueRevision;
        ++whole.songRevision;
    }

    // Of 20 draws, 11 run a transaction of one to three edits, 2 undo, 3 redo, 2 play or stop, and
    // 2 edit outside a transaction. Both histories must give the same answer at each call.
    void step() {
        const int action = static_cast<int>(random_() % 20);
        if (action < 11) {
            const bool opened = loggedHistory.beginTransaction(logged);
            ASSERT_EQ(opened, wholeHistory.beginTransaction(whole));
            if (!opened) return;
            const int edits = 1 + static_cast<int>(random_() % 3);
            for (int i = 0; i < edits; ++i) edit();
            const bool committed = loggedHistory.commitTransaction(logged);
            ASSERT_EQ(committed, wholeHistory.commitTransaction(whole));
            // The history keeps the capture itself as its baseline.
            EXPECT_EQ(loggedHistory.residentBytes(),
                      loggedHistory.deltaBytes() + captureOperatorSnapshot(logged).countedBytes());
            if (committed) {
                // A new step empties redo, so the views beyond the present place go too. With four
                // views and at_ at 1, two are kept, the new one is added and at_ becomes 2.
                recorded_.resize(at_ + 1);
                recorded_.push_back(viewOf(logged));
                ++at_;
            } else {
                expectRecorded();
            }
        } else if (action < 16) {
            // Raised here as well, because several undos and redos may follow each other with no
            // edit between them to raise it.
            ++whole.songRevision;
            const bool undo = action < 13;
            const bool moved = undo ? loggedHistory.undo(logged) : loggedHistory.redo(logged);
            ASSERT_EQ(moved, undo ? wholeHistory.undo(whole) : wholeHistory.redo(whole));
            // A refusal is a valid outcome, at the end of a stack or while a changed current song
            // plays; the place then stays as it is.
            if (moved) {
                at_ = undo ? at_ - 1 : at_ + 1;
                expectRecorded();
                // The baseline is the step's result, built as a copy is.
                const OperatorSnapshot copy = captureOperatorSnapshot(logged);
                EXPECT_EQ(loggedHistory.residentBytes(),
                          loggedHistory.deltaBytes() + OperatorSnapshot(copy).countedBytes());
            }
        } else if (action < 18) {
            const bool play = random_() % 2 == 0;
            for (LibraryState* night : {&logged, &whole}) {
                if (play) night->play();
                else night->stop();
            }
        } else {
            // An edit outside any transaction: the next history call starts over.
            const RotationView before = viewOf(logged);
            edit();
            // An edit that was refused or changed nothing leaves the recorded views usable.
            if (!(viewOf(logged) == before)) outside_ = true;
        }
        // Once both stacks are empty, the present rotation is the only one the history can return
        // to, so recording starts over with it at place 0.
        if (outside_ && loggedHistory.undoCount() + loggedHistory.redoCount() == 0) {
            recorded_ = {viewOf(logged)};
            at_ = 0;
            outside_ = false;
        }
    }

    // The entry id counter is compared separately because the view does not hold it. Equal byte
    // figures show that a step read from the log takes the same space as one found by comparing
    // whole captures.
    void expectSame() {
        EXPECT_EQ(viewOf(logged), viewOf(whole));
        EXPECT_EQ(logged.nextQueueEntryId, whole.nextQueueEntryId);
        EXPECT_EQ(loggedHistory.undoCount(), wholeHistory.undoCount());
        EXPECT_EQ(loggedHistory.redoCount(), wholeHistory.redoCount());
        EXPECT_EQ(loggedHistory.deltaBytes(), wholeHistory.deltaBytes());
        EXPECT_EQ(loggedHistory.residentBytes(), wholeHistory.residentBytes());
    }

    // Declared before the histories and so destroyed after them.
    LibraryState logged, whole;
    OperatorHistory loggedHistory{512}, wholeHistory{512};

private:
    // The list must not be empty, since a remainder by 0 is undefined; callers check that first.
    // The result refers into the list, so one picked from a temporary list must be used within the
    // same expression.
    template <typename T>
    const T& pick(const std::vector<T>& list) {
        return list[random_() % list.size()];
    }
    // Does nothing while an outside edit has made the recorded views unreliable.
    void expectRecorded() {
        if (outside_) return;
        RotationView now = viewOf(logged);
        now.nextSingerId = recorded_[at_].nextSingerId;  // counters never fall back
        EXPECT_EQ(now, recorded_[at_]);
    }

    std::mt19937 random_;
    std::vector<RotationView> recorded_{RotationView{}};
    // Index of the view that matches the present rotation: an undo lowers it, a redo or a commit
    // raises it. The blank first view keeps index 0 valid from the start.
    size_t at_ = 0;
    bool outside_ = true;  // nothing recorded yet
};

TEST(OperatorHistoryEquivalence, LoggedCommitsMatchWholeCaptures) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomNight night(seed);
        for (int i = 0; i < 600; ++i) {
            night.step();
            night.expectSame();
            // A fatal assertion inside step leaves only that method, so the loop has to stop
            // itself. After the first difference the nights drift apart, and later failures would
            // say nothing new.
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace zarn::core::testing
