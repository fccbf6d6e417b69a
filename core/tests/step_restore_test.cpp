// A step patched into the rotation where it changes it gives exactly what
// the whole restore of the stepped snapshot gives, or stands aside: random
// edits of a night, each taken forwards and back both ways on copies, with
// the whole rotation compared field by field; and a rotation a commit says
// still fits passes the whole restore.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "history/operator_delta.h"
#include "history/operator_snapshot.h"
#include "history/step_restore.h"
#include "records/library_state.h"

namespace zarn::core::testing {
namespace {

// Writes an entry out as text so that two rotations can be compared as strings and a mismatch
// prints readably. A field left out here would go unnoticed when the two ways of restoring differ
// in it.
std::string describe(const QueueEntry& e) {
    std::string text = std::to_string(e.id) + "/" + std::to_string(e.singerId) + ":" + e.singerName + "/" +
                       std::to_string(e.song.id) + e.song.path + "|" + e.song.title + "|" + e.song.artist + "|" +
                       e.song.format + "|" + e.song.cdgPath + "|" + e.song.ruzazidProvider + "|" +
                       std::to_string(e.songStamp);
    for (int i = 0; i < 4; ++i) text += "|" + std::to_string(e.partnerIds[i]) + "=" + e.partnerNames[i];
    return text;
}

// Everything of the rotation a restore writes, revisions included.
std::vector<std::string> rotationOf(const LibraryState& state) {
    // Lists keep their order in the lines, so a moved singer or entry counts as a difference. The
    // playback state is left out, as it is no part of a step.
    std::vector<std::string> lines;
    lines.push_back(std::to_string(state.nextSingerId) + " " + std::to_string(state.nextQueueEntryId) + " " +
                    std::to_string(state.rotationRevision) + " " + std::to_string(state.queueRevision));
    for (const Singer& s : state.singers) lines.push_back("singer " + std::to_string(s.id) + " " + s.name);
    for (const QueueEntry& e : state.queue) lines.push_back("entry " + describe(e));
    lines.push_back(state.current ? "current " + describe(*state.current) : "no current");
    return lines;
}

// A snapshot that passed the whole restore, as the history holds it after a step.
OperatorSnapshot fittedBaseline(LibraryState& state) {
    // The state is taken by non-const reference because the restore writes to it. Callers
    // therefore copy the state after this call, not before. The song stamp is set last, from the
    // song revision the state has after that restore.
    OperatorSnapshot snapshot = captureOperatorSnapshot(state);
    EXPECT_TRUE(restoreOperatorSnapshot(state, snapshot));
    snapshot.songStamp = state.songRevision;
    return snapshot;
}

// Makes random edits from one seeded engine, so a failing run can be repeated from its seed. The
// answers of the edits are dropped: a refused edit is fine and simply adds nothing to the step.
class Edits {
public:
    explicit Edits(uint32_t seed) : random_(seed) {}

    void run(LibraryState& n) {
        const int32_t singer = n.singers.empty() ? 99 : pick(n.singers).id;
        // May be the same singer as the one above, which tries moves before oneself and singers as
        // their own partner.
        const int32_t other = n.singers.empty() ? 98 : pick(n.singers).id;
        const int32_t entry = n.queue.empty() ? 97 : pick(n.queue).id;
        const int32_t otherEntry = n.queue.empty() ? 96 : pick(n.queue).id;
        const int32_t song = 1 + static_cast<int32_t>(random_() % 5);  // 5 is no song
        // Four stems and three digits give twelve names, so repeats are frequent. One stem is long
        // and one carries blanks.
        const std::string name =
            std::vector<std::string>{"Ann", "Bo", std::string(20, 'n'), " Cy\t"}[random_() % 4] +
            std::to_string(random_() % 3);
        std::vector<int32_t> partners;
        if (random_() % 2 == 0) partners.push_back(other);
        const std::string guest = random_() % 5 == 0 ? "Guest" : "";
        const bool flagA = random_() % 2 == 0, flagB = random_() % 2 == 0;
        // Values 0 to 15 have their own case, and 16 falls to the default.
        switch (random_() % 17) {
            case 0: n.addSinger(name); break;
            case 1: n.updateSinger(singer, name); break;
            case 2: n.deleteSinger(singer); break;
            case 3: n.moveSingerBefore(singer, flagA ? 0 : other); break;
            case 4: n.enqueueForSinger(song, singer); break;
            case 5: n.removeQueuedEntry(entry); break;
            case 6: n.moveQueuedEntry(entry, flagA ? 1 : -1); break;
            case 7: n.moveQueuedEntryToTop(entry); break;
            case 8: n.moveQueuedEntryToSingerBefore(entry, singer, flagA ? 0 : otherEntry); break;
            case 9: n.readyQueuedSong(entry, flagA, flagB); break;
            case 10: n.setQueuedEntryPartners(entry, partners, guest); break;
            // The ids are read from the current performance, so there has to be one.
            case 11: if (n.current) n.setCurrentPartners(n.current->song.id, n.current->singerId, partners, guest); break;
            case 12: n.activateQueuedEntry(entry); break;
            case 13: flagA ? n.advanceToNextQueued() : n.advanceForSinger(singer); break;
            case 14: if (flagA) n.restoreCurrent(song, singer); else n.clearCurrent(); break;
            case 15: if (flagA) n.play(); else n.stop(); break;
            default: n.advance(); break;
        }
    }

    // Lets the test draw its own choices from the same engine, so that they depend on the seed
    // too.
    uint32_t next() { return random_(); }

private:
    template <typename T>
    const T& pick(const std::vector<T>& list) {
        // The list must not be empty. The result refers into the list, so callers copy the id
        // before an edit can move the elements.
        return list[random_() % list.size()];
    }
    std::mt19937 random_;
};

// Tallies that show the random run reached the interesting paths. patched counts steps in both
// directions. An undecided step that the whole restore accepts is counted nowhere, as standing
// aside is allowed there.
struct Outcomes {
    int patched = 0;
    int refusedByBoth = 0;
    int keptFit = 0;
};

// Takes `step` from `state` (which `baseline` fits) both ways; the two
// results must agree. Answers whether the step went through.
bool stepBothWays(LibraryState& state, OperatorSnapshot& baseline, const OperatorDelta& step, Direction direction,
                  Outcomes& outcomes) {
    // Both ways work on copies, so that each begins from the same state.
    LibraryState whole = state;
    std::optional<OperatorSnapshot> stepped = applyOperatorDelta(baseline, step, direction);
    // The delta may not apply at all, in which case stepped is empty and the restore is skipped.
    const bool restored = stepped && restoreOperatorSnapshot(whole, *stepped, RestoreHint{&baseline});

    LibraryState patched = state;
    OperatorSnapshot patchedBaseline = baseline;
    const StepRestore answer = restoreStep(patched, patchedBaseline, step, direction);
    // Standing aside is a valid answer even where the whole restore succeeds, but it must leave
    // the rotation untouched.
    if (answer == StepRestore::Undecided) {
        EXPECT_EQ(rotationOf(patched), rotationOf(state)) << "an undecided step changed the rotation";
        if (!restored) ++outcomes.refusedByBoth;
    } else {
        ++outcomes.patched;
        EXPECT_TRUE(restored) << "a step the whole restore refuses went through";
        // An EXPECT does not end the function, and stepped may be empty here, so this return has
        // to come before it is dereferenced below.
        if (!restored) return false;
        EXPECT_EQ(rotationOf(patched), rotationOf(whole));
        EXPECT_TRUE(patchedBaseline.sameContent(*stepped) && patchedBaseline.sameCounters(*stepped));
    }
    // On a refusal state and baseline stay as they were, still fitting each other.
    if (!restored) return false;
    // The next step goes on from the result of the whole restore, not from the patched copy, so a
    // mistake in the patch cannot become the new reference. State and baseline move on together.
    state = std::move(whole);
    baseline = std::move(*stepped);
    baseline.songStamp = state.songRevision;
    return true;
}

TEST(StepRestore, MatchesTheWholeRestore) {
    Outcomes outcomes;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Edits edits(seed);
        LibraryState night;
        for (int i = 0; i < 4; ++i)
            night.addSongFromFile("/z/song" + std::to_string(i) + ".mp3", "Song " + std::to_string(i), "X", "mp3");
        for (int i = 0; i < 6; ++i) night.addSinger("Singer " + std::to_string(i));
        for (int i = 0; i < 30; ++i) night.enqueueForSinger(1 + i % 4, 1 + i % 6);
        for (int round = 0; round < 400; ++round) {
            // Taken anew each round, because the baseline has to match the night the step starts
            // from.
            OperatorSnapshot before = fittedBaseline(night);
            LibraryState edited = night;
            // One or two edits are folded into a single step.
            for (int k = 1 + static_cast<int>(edits.next() % 2); k > 0; --k) edits.run(edited);
            const OperatorSnapshot after = captureOperatorSnapshot(edited);
            const OperatorDelta step = diffOperatorSnapshots(before, after);
            // What a commit carries over: a rotation said to fit passes the whole restore.
            if (stepKeepsFit(edited, after, step)) {
                ++outcomes.keptFit;
                // The restore runs on a copy, since edited is still needed below.
                LibraryState probe = edited;
                EXPECT_TRUE(restoreOperatorSnapshot(probe, after));
            }
            // The playback state is not part of a step: a step may meet another one.
            night.playbackState = edited.playbackState;
            if (!stepBothWays(night, before, step, Direction::Redo, outcomes)) continue;
            // About one round in three keeps its step, so the night drifts away from its starting
            // layout. In the other rounds the step is taken back.
            if (edits.next() % 3 == 0) continue;  // keep the step, the next one goes on from here
            // By now before holds the stepped snapshot, because the redo moved it forward, so it
            // is the right baseline for the undo.
            stepBothWays(night, before, step, Direction::Undo, outcomes);
            // Ends the whole test at the first mismatch, since later rounds would build on it and
            // bury the cause.
            if (::testing::Test::HasFailure()) return;
        }
    }
    // Both ways were taken often enough to mean something.
    EXPECT_GT(outcomes.patched, 1000);
    EXPECT_GT(outcomes.refusedByBoth, 10);
    EXPECT_GT(outcomes.keptFit, 1000);
}

// Steps that do not fit the rotation they meet: the whole restore refuses
// each, and the patch stands aside without a change.
TEST(StepRestore, StandsAsideWhereTheWholeRestoreRefuses) {
    struct Case {
        const char* name;
        // Gets the library state as well, because the playback state is not in the snapshot and
        // one case has to change it.
        std::function<void(OperatorSnapshot&, LibraryState&)> spoil;
    };
    const std::vector<Case> cases = {
        {"a removed singer keeps entries", [](OperatorSnapshot& s, LibraryState&) { s.singers.pop_back(); }},
        {"a removed singer stays a partner",
         [](OperatorSnapshot& s, LibraryState&) {
             // The id has to be read before the singer is removed.
             s.queue.front().partnerIds[0] = s.singers.back().id;
             s.singers.pop_back();
             // Removes the queued entries of singer 3, the one just taken out, so that the partner
             // slot is the tie left in the queue.
             std::erase_if(s.queue, [&](const QueueSlot& q) { return q.singerId == 3; });
         }},
        {"a song the library lacks", [](OperatorSnapshot& s, LibraryState&) { s.queue[1].songId = 77; }},
        {"a singer nobody has", [](OperatorSnapshot& s, LibraryState&) { s.queue[1].singerId = 55; }},
        {"an entry id not yet handed out",
         [](OperatorSnapshot& s, LibraryState&) { s.queue.push_back({s.queueCounter, 1, 1, {}}); }},
        {"a singer id not yet handed out",
         [](OperatorSnapshot& s, LibraryState&) { s.singers.push_back({s.singerCounter, "Late"}); }},
        {"a blank name", [](OperatorSnapshot& s, LibraryState&) { s.singers[0].name = " \t "; }},
        {"its own partner", [](OperatorSnapshot& s, LibraryState&) { s.queue[2].partnerIds[0] = s.queue[2].singerId; }},
        {"a partner twice",
         [](OperatorSnapshot& s, LibraryState&) {
             // The singer is set to 1 so that the repeated partner 2 is not also the entry's own
             // singer. Zeros are empty slots.
             s.queue[2].partnerIds = {2, 2, 0, 0};
             s.queue[2].singerId = 1;
         }},
        {"the current entry queued as well",
         [](OperatorSnapshot& s, LibraryState&) { s.queue.push_back(s.current.slot); }},
        {"no current performance while playing",
         [](OperatorSnapshot& s, LibraryState& state) {
             s.current = {};
             state.playbackState = kPlaying;
         }},
        {"too many singers",
         [](OperatorSnapshot& s, LibraryState&) {
             // Adds singers until the list is one over kSingerLimit.
             for (int32_t id = 100; s.singers.size() <= kSingerLimit; ++id) s.singers.push_back({id, "Crowd"});
             s.singerCounter = 100 + static_cast<int32_t>(kSingerLimit) + 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryState night;
        for (int i = 0; i < 2; ++i) night.addSongFromFile("/z/s" + std::to_string(i) + ".mp3", "S", "X", "mp3");
        for (int i = 0; i < 3; ++i) night.addSinger("Singer " + std::to_string(i));
        for (int i = 0; i < 9; ++i) night.enqueueForSinger(1 + i % 2, 1 + i % 3);
        // Gives the night a current performance, which the cases that queue it again or clear it
        // need.
        night.activateQueuedEntry(night.queue.front().id);
        OperatorSnapshot before = fittedBaseline(night);
        OperatorSnapshot after = before;
        // Runs after the baseline was taken, so a change it makes to the night is not part of what
        // the baseline passed with.
        c.spoil(after, night);
        const OperatorDelta step = diffOperatorSnapshots(before, after);
        after.singerCounter = before.singerCounter;  // a step keeps the counters
        after.queueCounter = before.queueCounter;
        LibraryState whole = night;
        EXPECT_FALSE(restoreOperatorSnapshot(whole, after));
        // The quick check has to say no as well, since a commit would otherwise carry over a
        // rotation that the whole restore refuses.
        EXPECT_FALSE(stepKeepsFit(night, after, step));
        const std::vector<std::string> was = rotationOf(night);
        // Works on the night itself, unlike the whole restore above, so the lines taken just
        // before serve as the reference for an unchanged rotation.
        EXPECT_EQ(restoreStep(night, before, step, Direction::Redo), StepRestore::Undecided);
        EXPECT_EQ(rotationOf(night), was);
    }
}

}  // namespace
}  // namespace zarn::core::testing
