// Replacing the whole song list: ids stay with paths, the queue, current
// performance and history are reconciled, and a refusal changes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "library/library_replacement.h"

namespace zarn::core::testing {
namespace {

// Replaces whole song lists and checks what becomes of songs, ids, queue, current performance and
// history. The LibraryReplacement tests call replaceLibrary, or installEventState directly, on the
// fixture's state. The PreparedReplacement tests take the split way: a view of the library is read
// in steps, a replacement is prepared from it, and install accepts it only while the library still
// matches that view. Each of those cases runs on two equally seeded states, one for each way, and
// both must end up equal. The lists given to either way are built from songs made here.
Song songAt(const std::string& path, const std::string& title = "T", const std::string& artist = "A") {
    Song song;
    song.path = path;
    song.title = title;
    song.artist = artist;
    song.format = "mp3";
    return song;
}

// This test class has the same name as the type under test in the core namespace, which is why the
// tests further down have to write core::LibraryReplacement.
class LibraryReplacement : public CoreFixture {
protected:
    void SetUp() override {
        // Overriding SetUp replaces the base version, so it is called here by hand, before the
        // fixture's state is first used.
        CoreFixture::SetUp();
        singerA = singer("A");
        // Ids rise in the order of adding, so ids[2] is the largest one given and ids[2] + 1 is
        // the next to be handed out.
        for (const char* name : {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}) ids.push_back(state().addSong(songAt(name)));
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const Song& song : core->library.songs) out.push_back(song.path);
        return out;
    }
    int32_t singerA = 0;
    std::vector<int32_t> ids;
};

TEST_F(LibraryReplacement, KeepsIdsOfKnownPathsAndRefreshesEntries) {
    enqueue(ids[0], singerA);
    enqueue(ids[2], singerA);
    // The new list sets the order: a moves from position 0 to 1 and still keeps its id, because
    // ids follow paths. The song with the empty path is dropped.
    replaceLibrary(state(), {songAt("/m/new.mp3"), songAt("/m/a.mp3", "New Title", "New Artist"),
                             songAt(""), songAt("/m/c.mp3")});
    EXPECT_EQ(paths(), (std::vector<std::string>{"/m/new.mp3", "/m/a.mp3", "/m/c.mp3"}));
    EXPECT_EQ(state().findSongByPath("/m/a.mp3")->id, ids[0]);
    EXPECT_EQ(state().findSongByPath("/m/c.mp3")->id, ids[2]);
    EXPECT_EQ(state().findSongByPath("/m/new.mp3")->id, ids[2] + 1);
    ASSERT_EQ(state().queue.size(), 2u);
    // A queue entry carries its own copy of the song, so the new title and artist have to be
    // written into that copy too.
    EXPECT_EQ(state().queue[0].song.title, "New Title");
    EXPECT_EQ(state().queue[0].song.artist, "New Artist");
    // Lookup by id is checked as well as by path: a has moved, and an index left from the old list
    // would still send its id to position 0.
    EXPECT_EQ(state().findSongById(ids[0])->path, "/m/a.mp3");
    EXPECT_EQ(state().songPosition(ids[0]), 1u);
}

TEST_F(LibraryReplacement, GoneFilesLeaveQueueAndCurrentButStayInHistory) {
    enqueue(ids[0], singerA);
    enqueue(ids[1], singerA);
    // The third song becomes the current one and is set playing, so that the replacement takes
    // away a queued song and the performance under way at once.
    ASSERT_EQ(zarn_core_restore_current(core, ids[2], singerA), 1);
    ASSERT_EQ(zarn_core_play(core), 1);
    HistoryEntry sung;
    // The id is taken from the counter and moves it on, so the entry pushed by hand stays below
    // the next id, as one added in the normal way would.
    sung.id = state().nextHistoryEntryId++;
    sung.singerId = singerA;
    sung.song = *state().findSongById(ids[1]);
    sung.singerName = "A";
    sung.playedAt = 1000;
    state().history.push_back(sung);

    // Only a remains. The entry for b leaves the queue, and with c gone nothing is current, so
    // playback has to stop too: a playing state without a current performance cannot be installed.
    replaceLibrary(state(), {songAt("/m/a.mp3")});
    ASSERT_EQ(state().queue.size(), 1u);
    EXPECT_EQ(state().queue[0].song.id, ids[0]);
    EXPECT_FALSE(state().current.has_value());
    EXPECT_EQ(state().playbackState, kStopped);
    ASSERT_EQ(state().history.size(), 1u);
    // The id is set to 0 because no library song stands behind the entry any longer. Its copied
    // path stays, so the record still tells what was sung.
    EXPECT_EQ(state().history[0].song.id, 0);
    EXPECT_EQ(state().history[0].song.path, "/m/b.mp3");

    // An empty list is a valid replacement: it clears songs and queue, while the history stays.
    replaceLibrary(state(), {});
    EXPECT_TRUE(state().songs.empty());
    EXPECT_TRUE(state().queue.empty());
    EXPECT_EQ(state().history.size(), 1u);
}

TEST_F(LibraryReplacement, RepeatedPathKeepsFirstPositionWithLastData) {
    replaceLibrary(state(), {songAt("/m/x.mp3", "First"), songAt("/m/y.mp3"), songAt("/m/x.mp3", "Last")});
    EXPECT_EQ(paths(), (std::vector<std::string>{"/m/x.mp3", "/m/y.mp3"}));
    EXPECT_EQ(state().songs[0].title, "Last");
    // The two rows for x take one id between them, so y gets the very next one.
    EXPECT_EQ(state().songs[0].id + 1, state().songs[1].id);
}

TEST_F(LibraryReplacement, GivenPathOrderServesOnlyWhenEverySongKeepsItsPlace) {
    std::vector<Song> given = {songAt("/m/z.mp3"), songAt("/m/b.mp3"), songAt("/m/k.mp3")};
    // The list is not sorted by path, so its path order differs from its row order. Finding each
    // song afterwards shows that the given order led to the right rows.
    replaceLibrary(state(), given, songPathOrder(given));
    for (const Song& song : given) ASSERT_NE(state().findSongByPath(song.path), nullptr) << song.path;
    // A repeated path moves the places, so the order given must not be used.
    std::vector<Song> repeated = {songAt("/m/z.mp3"), songAt("/m/z.mp3"), songAt("/m/a.mp3")};
    // The second z merges into the first, which moves a from position 2 to 1. An order worked out
    // over three rows would then point past the two songs that remain.
    replaceLibrary(state(), repeated, songPathOrder(repeated));
    EXPECT_EQ(paths(), (std::vector<std::string>{"/m/z.mp3", "/m/a.mp3"}));
    EXPECT_NE(state().findSongByPath("/m/a.mp3"), nullptr);
    EXPECT_NE(state().findSongByPath("/m/z.mp3"), nullptr);
    EXPECT_EQ(state().findSongByPath("/m/b.mp3"), nullptr);
}

TEST_F(LibraryReplacement, ExhaustedIdsChangeNothing) {
    enqueue(ids[0], singerA);
    // Leaves exactly one id to give, the largest itself.
    state().nextSongId = kLargestRecordId;
    const uint64_t queueRevision = state().queueRevision;
    try {
        // The path of a is known and needs no new id, but n1 and n2 need two and only one is left,
        // so the whole list is refused.
        replaceLibrary(state(), {songAt("/m/a.mp3"), songAt("/m/n1.mp3"), songAt("/m/n2.mp3")});
        FAIL() << "no refusal";
    } catch (const std::overflow_error& error) {
        EXPECT_STREQ(error.what(), kSongIdsExhaustedMessage);
    }
    EXPECT_EQ(paths(), (std::vector<std::string>{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
    EXPECT_EQ(state().nextSongId, kLargestRecordId);
    EXPECT_EQ(state().findSongById(ids[1])->path, "/m/b.mp3");
    EXPECT_EQ(state().findSongByPath("/m/c.mp3")->id, ids[2]);
    EXPECT_EQ(state().queue.size(), 1u);
    // An unchanged revision shows more than equal content does: nothing was taken out and put back
    // on the way to the refusal.
    EXPECT_EQ(state().queueRevision, queueRevision);
    // One unknown path still fits.
    replaceLibrary(state(), {songAt("/m/n1.mp3")});
    // The largest id is itself a valid one, so the counter may reach it and still serve one more
    // song.
    EXPECT_EQ(state().songs[0].id, kLargestRecordId);
}

// A finished performance with an empty title whose song leaves the library
// must not make this and every later replacement fail.
TEST_F(LibraryReplacement, UntitledHistorySongThatLeavesKeepsReplacementsWorking) {
    HistoryEntry sung;
    sung.id = state().nextHistoryEntryId++;
    // Singer id 0 refers to nobody, and no singer name is set either, so the entry lacks both its
    // title and its name.
    sung.singerId = 0;
    sung.song = *state().findSongById(ids[1]);
    sung.song.title.clear();
    sung.playedAt = 5;
    state().history.push_back(sung);

    replaceLibrary(state(), {songAt("/m/a.mp3")});
    ASSERT_EQ(state().history.size(), 1u);
    EXPECT_EQ(state().history[0].song.id, 0);
    // The title is filled from the file name, /m/b.mp3 giving "b", and the missing singer name
    // becomes "Singer". The entry can then be installed with the rest.
    EXPECT_EQ(state().history[0].song.title, "b");
    EXPECT_EQ(state().history[0].singerName, "Singer");
    // A second run goes over the entry as the first one left it, so the repair has to hold and not
    // just get one replacement through.
    replaceLibrary(state(), {songAt("/m/z.mp3")});
    EXPECT_EQ(paths(), std::vector<std::string>{"/m/z.mp3"});
}

TEST_F(LibraryReplacement, RefusedEventStateIsNotReportedAsExhaustedIds) {
    HistoryEntry broken;
    broken.id = state().nextHistoryEntryId++;
    broken.playedAt = -1;  // never installable
    broken.song = songAt("/m/a.mp3");
    state().history.push_back(broken);
    try {
        replaceLibrary(state(), {songAt("/m/q.mp3")});
        FAIL() << "no refusal";
    } catch (const std::overflow_error&) {
        // std::overflow_error derives from std::runtime_error, so its handler has to stand first;
        // the other way round, exhausted ids would be caught as a refused event state.
        FAIL() << "reported as exhausted ids";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), kEventStateRefusedMessage);
    }
    EXPECT_EQ(paths(), (std::vector<std::string>{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
}

// A stored karaoke ZIP identity must still fit its entry's path, wherever
// the entry sits; a refused one blocks the replacement as a whole.
TEST_F(LibraryReplacement, ZipIdentitiesMustFitTheirPaths) {
    const int32_t zipId = state().addSong(songAt("/m/k.zip"));
    // Builds an identity from two member names. The numbers are the same for all identities made
    // here, so the names alone decide whether one fits.
    auto identity = [](const char* audio, const char* graphics) {
        auto made = std::make_shared<RuzazidZipIdentity>();
        made->audio = ZipMember{audio, 1, 10};
        made->graphics = ZipMember{graphics, 2, 20};
        return std::shared_ptr<const RuzazidZipIdentity>(made);
    };
    const auto good = identity("k.mp3", "k.cdg");
    const auto sameNames = identity("k.mp3", "k.mp3");
    const auto emptyName = identity("", "k.cdg");
    enqueue(zipId, singerA);
    enqueue(ids[0], singerA);
    // The ZIP song is now queued and current and goes into the history below, so an identity can
    // be placed in each of the three. The second queue entry has a plain mp3 path, where none can
    // fit.
    ASSERT_EQ(zarn_core_restore_current(core, zipId, singerA), 1);
    HistoryEntry sung;
    sung.id = state().nextHistoryEntryId++;
    sung.singerId = singerA;
    sung.singerName = "A";
    sung.song = *state().findSongById(zipId);
    sung.playedAt = 1;
    state().history.push_back(sung);

    struct Case {
        const char* name;
        std::function<void(EventStateCopy&)> edit;
        bool installs;
    };
    const Case cases[] = {
        {"none stored", [](EventStateCopy&) {}, true},
        {"fitting everywhere",
         [&](EventStateCopy& c) {
             c.queue[0].song.zipIdentity = good;
             c.current->song.zipIdentity = good;
             c.history[0].song.zipIdentity = good;
         },
         true},
        {"queue entry of a non-ZIP path", [&](EventStateCopy& c) { c.queue[1].song.zipIdentity = good; }, false},
        {"queue members share a name", [&](EventStateCopy& c) { c.queue[0].song.zipIdentity = sameNames; }, false},
        {"current member without name", [&](EventStateCopy& c) { c.current->song.zipIdentity = emptyName; }, false},
        {"history members share a name", [&](EventStateCopy& c) { c.history[0].song.zipIdentity = sameNames; },
         false},
    };
    for (const Case& c : cases) {
        // An accepted case leaves its identities in the state, so they are cleared first;
        // otherwise the checks after a refusal would find those of an earlier case.
        for (QueueEntry& entry : state().queue) entry.song.zipIdentity.reset();
        state().current->song.zipIdentity.reset();
        state().history[0].song.zipIdentity.reset();
        // The edits touch only this copy. The state takes them over when installEventState accepts
        // the copy as a whole.
        EventStateCopy copy = state().copyEventState();
        c.edit(copy);
        EXPECT_EQ(installEventState(state(), copy), c.installs) << c.name;
        if (c.installs) continue;
        // A refusal installs nothing.
        for (const QueueEntry& entry : state().queue) EXPECT_FALSE(entry.song.zipIdentity) << c.name;
        EXPECT_FALSE(state().current->song.zipIdentity) << c.name;
        EXPECT_FALSE(state().history[0].song.zipIdentity) << c.name;
    }

    // Through a replacement: the library and event state stay as they were.
    state().history[0].song.zipIdentity = sameNames;
    // The bad identity now sits in the live history, not in a copy. The song list is fine in
    // itself, yet it must not go in while the event state that belongs to it is refused.
    EXPECT_ANY_THROW(replaceLibrary(state(), {songAt("/m/k.zip"), songAt("/m/a.mp3")}));
    EXPECT_EQ(paths(), (std::vector<std::string>{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3", "/m/k.zip"}));
    EXPECT_EQ(state().queue.size(), 2u);
    state().history[0].song.zipIdentity = good;
    replaceLibrary(state(), {songAt("/m/k.zip"), songAt("/m/a.mp3")});
    EXPECT_EQ(paths(), (std::vector<std::string>{"/m/k.zip", "/m/a.mp3"}));
    // Comparing shared pointers compares addresses, so the entry keeps the very same identity
    // object through the replacement.
    EXPECT_EQ(state().history[0].song.zipIdentity, good);
}

TEST_F(LibraryReplacement, InstallEventStateChecks) {
    struct Case {
        const char* name;
        void (*edit)(EventStateCopy&);
        bool installs;
    };
    // An id has to lie below its counter: with both equal, the next record would be given an id
    // already in use. Values with a plain repair, such as a volume of 7 or stray characters around
    // a name, are corrected and do not cause a refusal.
    const Case cases[] = {
        {"unchanged", [](EventStateCopy&) {}, true},
        {"singer name cleaned", [](EventStateCopy& c) { c.singers[0].name = " \tA\x01 "; }, true},
        {"blank singer name", [](EventStateCopy& c) { c.singers[0].name = " \t "; }, false},
        {"singer id at counter", [](EventStateCopy& c) { c.nextSingerId = c.singers[0].id; }, false},
        {"volume not finite", [](EventStateCopy& c) { c.musicVolume = std::numeric_limits<double>::infinity(); },
         false},
        {"volume clamped", [](EventStateCopy& c) { c.musicVolume = 7; }, true},
        {"playing without current", [](EventStateCopy& c) { c.playbackState = kPlaying; }, false},
        {"queue entry of unknown song", [](EventStateCopy& c) { c.queue[0].song = songAt("/m/gone.mp3"); }, false},
        {"queue entry id at counter", [](EventStateCopy& c) { c.nextQueueEntryId = c.queue[0].id; }, false},
    };
    enqueue(ids[0], singerA);
    for (const Case& c : cases) {
        EventStateCopy copy = state().copyEventState();
        c.edit(copy);
        const uint64_t rotation = state().rotationRevision;
        EXPECT_EQ(installEventState(state(), copy), c.installs) << c.name;
        // The rotation revision goes up by one for each attempt, a refused one included, so it
        // cannot serve as a sign that something was installed.
        EXPECT_EQ(state().rotationRevision, rotation + 1) << c.name;
        // Holds for both outcomes: the padded name is cleaned to "A" before it goes in, and
        // refused names do not reach the state.
        EXPECT_EQ(state().singers[0].name, "A") << c.name;
        EXPECT_LE(state().musicVolume, 1.0) << c.name;
    }
}

// A replacement prepared apart from the library, over a view taken in
// steps, installs only over the state it was prepared for; then, and after
// preparing again, it leaves exactly what replaceLibrary leaves.
class PreparedReplacement : public ::testing::Test {
protected:
    // Three songs, singer A with two entries, the first one playing.
    static void seed(LibraryState& library) {
        // On a new library these get the ids 1, 2 and 3 in this order, on which the ids expected
        // further down rest.
        for (const char* name : {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}) library.addSong(songAt(name));
        const int32_t singer = library.addSinger("A");
        const int32_t entry = library.enqueueForSinger(library.findSongByPath("/m/a.mp3")->id, singer);
        library.enqueueForSinger(library.findSongByPath("/m/c.mp3")->id, singer);
        // A failed ASSERT leaves only this helper, not the test that called it; the later
        // comparisons would then run on a half seeded library.
        ASSERT_TRUE(library.activateQueuedEntry(entry));
        ASSERT_TRUE(library.play());
    }
    // The new list: a retitled, b gone, x and n new.
    static std::vector<Song> given() {
        return {songAt("/m/x.mp3"), songAt("/m/a.mp3", "New Title"), songAt("/m/c.mp3"), songAt("/m/n.mp3")};
    }
    // Steps of two songs, so a view of the seeded library takes several.
    static void takeView(ReplacedLibraryView& view, const LibraryState& library) {
        // The step answers false until the view is complete. The bound turns a view that never
        // finishes into a failed test instead of an endless loop.
        for (int steps = 0; !view.step(library, 2); ++steps) ASSERT_LT(steps, 100);
    }
    static void expectSame(const LibraryState& apart, const LibraryState& locked, const char* name) {
        // Indexes, counters and revisions are compared along with the content. Two libraries with
        // equal songs could still differ in where an id leads, which id comes next or whether a
        // change is noticed.
        EXPECT_EQ(apart.songs, locked.songs) << name;
        EXPECT_EQ(apart.songIdIndex, locked.songIdIndex) << name;
        EXPECT_EQ(apart.songPathIndex.positions(), locked.songPathIndex.positions()) << name;
        EXPECT_EQ(apart.nextSongId, locked.nextSongId) << name;
        EXPECT_EQ(apart.providerSongCount, locked.providerSongCount) << name;
        EXPECT_EQ(apart.singers, locked.singers) << name;
        EXPECT_EQ(apart.queue, locked.queue) << name;
        EXPECT_EQ(apart.current, locked.current) << name;
        EXPECT_EQ(apart.history, locked.history) << name;
        EXPECT_EQ(apart.playbackState, locked.playbackState) << name;
        EXPECT_EQ(apart.musicVolume, locked.musicVolume) << name;
        EXPECT_EQ(apart.nextSingerId, locked.nextSingerId) << name;
        EXPECT_EQ(apart.nextQueueEntryId, locked.nextQueueEntryId) << name;
        EXPECT_EQ(apart.nextHistoryEntryId, locked.nextHistoryEntryId) << name;
        EXPECT_EQ(apart.songRevision, locked.songRevision) << name;
        EXPECT_EQ(apart.rotationRevision, locked.rotationRevision) << name;
        EXPECT_EQ(apart.queueRevision, locked.queueRevision) << name;
        EXPECT_EQ(apart.historyRevision, locked.historyRevision) << name;
    }
};

TEST_F(PreparedReplacement, ChangesMadeWhilePreparingAreKept) {
    struct Case {
        const char* name;
        std::function<void(LibraryState&)> change;
    };
    const Case cases[] = {
        {"nothing", [](LibraryState&) {}},
        // The added song must keep its id and the entry queued for it.
        {"song added at a kept path and queued",
         [](LibraryState& l) {
             const int32_t song = l.addSong(songAt("/m/n.mp3", "Added"));
             l.enqueueForSinger(song, l.addSinger("B"));
         }},
        {"song added at a path that leaves", [](LibraryState& l) { l.addSong(songAt("/m/gone.mp3")); }},
        {"singer renamed", [](LibraryState& l) { l.updateSinger(l.singers[0].id, "Ann"); }},
        {"entry removed", [](LibraryState& l) { l.removeQueuedEntry(l.queue[0].id); }},
        {"paused", [](LibraryState& l) { l.pause(); }},
        {"volume", [](LibraryState& l) { l.setMusicVolume(0.25); }},
        {"history entry", [](LibraryState& l) {
             HistoryEntry sung;
             sung.id = l.nextHistoryEntryId++;
             sung.singerId = l.singers[0].id;
             sung.singerName = "A";
             sung.song = *l.findSongByPath("/m/b.mp3");
             sung.playedAt = 7;
             l.history.push_back(sung);
         }},
    };
    for (const Case& c : cases) {
        // One library takes the prepared way and the other calls replaceLibrary. The same seed and
        // the same change keep them equal until the replacement itself.
        LibraryState apart;
        LibraryState locked;
        seed(apart);
        seed(locked);
        ReplacedLibraryView view;
        takeView(view, apart);
        const std::vector<Song> songs = given();
        core::LibraryReplacement replacement(songs, songPathOrder(songs));
        // Works from the view and not from the library, so the library can change between this
        // call and install.
        replacement.prepare(view);

        const uint64_t songRevision = apart.songRevision;
        // Noted after preparing and before the change, so that the comparison below tells whether
        // the state still is the one prepared for.
        const EventStateCopy before = apart.copyEventState();
        c.change(apart);
        c.change(locked);
        // The expected outcome is worked out from the state itself and not written into the cases.
        // A pause, for example, changes the playback state alone, and that is enough to make the
        // preparation stale.
        const bool unchanged = apart.songRevision == songRevision && apart.queue == before.queue &&
                               apart.singers == before.singers && apart.history == before.history &&
                               apart.playbackState == before.playbackState &&
                               apart.musicVolume == before.musicVolume;
        const std::vector<Song> changedSongs = apart.songs;
        const bool installed = replacement.install(apart, view);
        EXPECT_EQ(installed, unchanged) << c.name;
        if (!installed) {
            // A stale preparation installs nothing, not even a revision.
            EXPECT_EQ(apart.songs, changedSongs) << c.name;
            // At this point the other library has had the change but no replacement, so equal
            // revisions show that the turned down install left no trace.
            EXPECT_EQ(apart.queueRevision, locked.queueRevision) << c.name;
            // The same view and replacement objects serve again: a new view is taken of the
            // changed library, and preparing over it makes the install fit.
            takeView(view, apart);
            replacement.prepare(view);
            ASSERT_TRUE(replacement.install(apart, view)) << c.name;
        }
        replaceLibrary(locked, songs, songPathOrder(songs));
        expectSame(apart, locked, c.name);
        // The replaced library stays with the replacement, to be freed apart.
        EXPECT_EQ(replacement.songCount(), 4u) << c.name;
    }
}

TEST_F(PreparedReplacement, SongsChangedBetweenViewStepsStartTheViewAgain) {
    LibraryState apart;
    LibraryState locked;
    seed(apart);
    seed(locked);
    ReplacedLibraryView view;
    // Three songs in steps of two need more than one step, so the view is still open when the next
    // line adds a song.
    EXPECT_FALSE(view.step(apart, 2));
    for (LibraryState* library : {&apart, &locked}) library->addSong(songAt("/m/n.mp3", "Added"));
    takeView(view, apart);
    // The added song makes what was read so far outdated. The view starts over once and then
    // finishes, as nothing else changes.
    EXPECT_EQ(view.restarts(), 1u);
    const std::vector<Song> songs = given();
    core::LibraryReplacement replacement(songs, songPathOrder(songs));
    replacement.prepare(view);
    ASSERT_TRUE(replacement.install(apart, view));
    replaceLibrary(locked, songs, songPathOrder(songs));
    expectSame(apart, locked, "song added mid-view");
    // The song n was added after ids 1 to 3 and got 4, which it keeps because its path is in the
    // new list. x is new to the library and takes the next id, 5.
    EXPECT_EQ(apart.findSongByPath("/m/n.mp3")->id, 4);
    EXPECT_EQ(apart.findSongByPath("/m/x.mp3")->id, 5);
}

TEST_F(PreparedReplacement, RefusalsAreRaisedAsReplaceLibraryRaisesThem) {
    struct Case {
        const char* name;
        std::function<void(LibraryState&)> setUp;
        const char* message;
    };
    const Case cases[] = {
        {"ids exhausted", [](LibraryState& l) { l.nextSongId = kLargestRecordId; }, kSongIdsExhaustedMessage},
        {"event state refused",
         [](LibraryState& l) {
             HistoryEntry broken;
             broken.id = l.nextHistoryEntryId++;
             broken.playedAt = -1;
             broken.song = songAt("/m/a.mp3");
             l.history.push_back(broken);
         },
         kEventStateRefusedMessage},
    };
    for (const Case& c : cases) {
        LibraryState apart;
        LibraryState locked;
        seed(apart);
        seed(locked);
        c.setUp(apart);
        c.setUp(locked);
        ReplacedLibraryView view;
        takeView(view, apart);
        const std::vector<Song> songs = given();
        core::LibraryReplacement replacement(songs, songPathOrder(songs));
        // Stands outside the try block: preparing over a state that will be refused does not
        // throw, and the refusal comes from install.
        replacement.prepare(view);
        std::string apartMessage, lockedMessage;
        try {
            replacement.install(apart, view);
        } catch (const std::exception& error) {
            apartMessage = error.what();
        }
        try {
            replaceLibrary(locked, songs, songPathOrder(songs));
        } catch (const std::exception& error) {
            lockedMessage = error.what();
        }
        // A call that did not throw would leave its message empty and fail here, so no separate
        // check for a missing refusal is needed.
        EXPECT_EQ(apartMessage, c.message) << c.name;
        EXPECT_EQ(lockedMessage, c.message) << c.name;
        // Both ways must also leave the same state behind after a refusal, down to the counters
        // and revisions.
        expectSame(apart, locked, c.name);
    }
}

}  // namespace
}  // namespace zarn::core::testing
