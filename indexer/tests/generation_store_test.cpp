/*
 * Exercises the life of an index generation on disk: take the writer lock, stage a build, publish
 * it, load it, prune the older ones. Staging and publishing are given the lock object, while
 * pruning takes the lock itself and so must run after the test has let go of it. The tests check
 * the files left behind as well as the error texts, above all that current.txt still names the old
 * generation after a failed publication. The last test lets a reader load again and again while
 * new generations are published.
 */
#include "generations/generation_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "index_fixture.h"
#include "store/index_loader.h"

namespace zarn::indexer {
namespace {

using testing::FixtureIndex;
using testing::readFile;
using testing::TemporaryFolder;
using testing::writeFile;
using testing::writeIndexDirectory;

// `count` tracks, each titled after the generation, so a reader can tell
// whether what it loaded came from one generation.
FixtureIndex generationIndex(size_t count) {
    FixtureIndex index;
    for (size_t i = 0; i < count; ++i) {
        // The title repeats the number of tracks: a generation of 2 has two tracks titled "gen 2".
        // A load whose titles disagree with its track count has mixed two generations.
        index.tracks.push_back({"t" + std::to_string(100 + i) + ".mp3", "", "", "gen " + std::to_string(count), ""});
    }
    return index;
}

// The three steps must keep this order: staging yields the folder, the index files are written
// into it, and publishing checks and moves the result. The same name goes to both calls.
IndexStatus stageAndPublish(const WriterLock& lock, const std::string& name, const FixtureIndex& index) {
    IndexResult<std::filesystem::path> staged = begin_staging(lock, name);
    if (!staged) return std::move(staged).takeError();
    writeIndexDirectory(*staged, index);
    return publish_generation(lock, *staged, name);
}

TEST(WriterLockTest, ExcludesASecondWriterInTheSameProcess) {
    TemporaryFolder folder;
    const auto root = folder.path() / "new" / "root";
    // Neither folder of this root exists yet, so taking the lock has to create them. The optional
    // lets the test release the lock at a chosen point by calling reset().
    std::optional<IndexResult<WriterLock>> first(lock_writer(root));
    ASSERT_TRUE(first->ok()) << first->error();
    std::string otherThread;
    // The thread is joined at once, so the string can be read afterwards without further locking.
    std::thread([&] {
        IndexResult<WriterLock> second = lock_writer(root);
        otherThread = second.ok() ? "locked" : second.error();
    }).join();
    EXPECT_EQ(otherThread, "index writer is busy");
    // The lock is not reentrant: the thread that holds it is turned away as well.
    EXPECT_EQ(lock_writer(root).error(), "index writer is busy");
    first.reset();
    EXPECT_TRUE(lock_writer(root).ok());
    // The lock file stays in place after the lock has been released.
    EXPECT_TRUE(std::filesystem::exists(root / "writer.lock"));
}

TEST(WriterLockTest, ExcludesAnotherProcessUntilItEndsEvenByACrash) {
    TemporaryFolder folder;
    const auto root = folder.path();
    for (bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "killed holder" : "holder that exits");
        // The child reports through "ready" that it tried the lock, and waits on "release" for
        // permission to end.
        int ready[2], release[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(release), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The lock is held until the process ends. _exit runs no destructors, so even in the
            // orderly round it is the end of the process that frees the lock, not the WriterLock
            // object.
            IndexResult<WriterLock> lock = lock_writer(root);
            const char state = lock.ok() ? 'y' : 'n';
            (void)!::write(ready[1], &state, 1);
            char ignored;
            (void)!::read(release[0], &ignored, 1);
            ::_exit(0);
        }
        char state = 0;
        // This blocks until the child has answered, so the attempt below cannot come before the
        // child holds the lock.
        ASSERT_EQ(::read(ready[0], &state, 1), 1);
        ASSERT_EQ(state, 'y');
        EXPECT_EQ(lock_writer(root).error(), "index writer is busy");
        if (crash) {
            ::kill(child, SIGKILL);
        } else {
            (void)!::write(release[1], "x", 1);
        }
        ::waitpid(child, nullptr, 0);
        // waitpid has returned by now, so the child is gone, and no stale lock may remain in
        // either round.
        EXPECT_TRUE(lock_writer(root).ok());
        for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
    }
}

TEST(BeginStagingTest, ChecksTheNameAndClearsUnfinishedBuilds) {
    TemporaryFolder folder;
    const auto root = folder.path();
    IndexResult<WriterLock> lock = lock_writer(root);
    ASSERT_TRUE(lock.ok());
    // A generation name consists of digits only: letters, a sign, a space and the empty name are
    // refused.
    for (const char* name : {"12a", "", "-1", "1 2"}) {
        EXPECT_EQ(begin_staging(*lock, name).error(), "invalid generation name") << name;
    }
    const auto staging = root / ".staging";
    // These stand in for builds that never finished: "5" has contents, "12" has the name about to
    // be staged, and "tmp" and the file "7" do not look like staged generations.
    std::filesystem::create_directories(staging / "5" / "inner");
    std::filesystem::create_directories(staging / "12");
    std::filesystem::create_directories(staging / "tmp");
    writeFile(staging / "7", "a file");
    IndexResult<std::filesystem::path> staged = begin_staging(*lock, "12");
    ASSERT_TRUE(staged.ok()) << staged.error();
    EXPECT_EQ(*staged, staging / "12");
    EXPECT_TRUE(std::filesystem::is_empty(*staged));
    // Only folders with a generation's name are cleared. "tmp" fails on its name, and "7" is kept
    // because it is a file.
    EXPECT_FALSE(std::filesystem::exists(staging / "5"));
    EXPECT_TRUE(std::filesystem::exists(staging / "tmp"));
    EXPECT_TRUE(std::filesystem::exists(staging / "7"));
}

TEST(PublishGenerationTest, PublishesOnlyACheckedGenerationAndKeepsThePointerOnFailure) {
    TemporaryFolder folder;
    const auto root = folder.path();
    IndexResult<WriterLock> lock = lock_writer(root);
    ASSERT_TRUE(lock.ok());
    ASSERT_TRUE(stageAndPublish(*lock, "1", generationIndex(1)).ok());
    EXPECT_EQ(readFile(root / "current.txt"), "generations/1\n");
    // Neither the temporary pointer file nor the staging folder outlasts a successful publication.
    EXPECT_FALSE(std::filesystem::exists(root / "current.txt.tmp"));
    EXPECT_FALSE(std::filesystem::exists(root / ".staging" / "1"));

    // Another root's staging folder.
    TemporaryFolder other;
    std::filesystem::create_directories(other.path() / ".staging" / "2");
    EXPECT_EQ(publish_generation(*lock, other.path() / ".staging" / "2", "2").error(), "invalid staging path");
    // The folder must match the name it is published under, so "2" cannot be published as "2x".
    EXPECT_EQ(publish_generation(*lock, root / ".staging" / "2", "2x").error(), "invalid staging path");

    // A staged generation that does not load.
    IndexResult<std::filesystem::path> broken = begin_staging(*lock, "2");
    ASSERT_TRUE(broken.ok());
    writeIndexDirectory(*broken, generationIndex(2));
    // Emptying the track table after a valid index has been written leaves one known fault, so the
    // exact error can be expected.
    writeFile(*broken / "tracks.tsv", "");
    EXPECT_EQ(publish_generation(*lock, *broken, "2").error(), "missing index track header");
    EXPECT_EQ(readFile(root / "current.txt"), "generations/1\n");
    EXPECT_FALSE(std::filesystem::exists(root / "generations" / "2"));

    // A name already published.
    IndexResult<std::filesystem::path> again = begin_staging(*lock, "1");
    ASSERT_TRUE(again.ok());
    writeIndexDirectory(*again, generationIndex(3));
    // A name already in use can be staged; the refusal comes only when it is published.
    EXPECT_EQ(publish_generation(*lock, *again, "1").error(), "generation already exists");

    // The pointer cannot be written: the moved generation goes again.
    std::filesystem::create_directories(root / "current.txt.tmp" / "blocker");
    IndexResult<std::filesystem::path> blocked = begin_staging(*lock, "4");
    ASSERT_TRUE(blocked.ok());
    writeIndexDirectory(*blocked, generationIndex(4));
    // A folder with something in it occupies the place of the temporary pointer file, so that file
    // cannot be created.
    EXPECT_FALSE(publish_generation(*lock, *blocked, "4").ok());
    EXPECT_EQ(readFile(root / "current.txt"), "generations/1\n");
    EXPECT_FALSE(std::filesystem::exists(root / "generations" / "4"));
    IndexResult<LoadedIndex> current = load_index(root);
    ASSERT_TRUE(current.ok());
    // One track identifies generation 1, so the pointer not only kept its text but still leads to
    // a complete index.
    EXPECT_EQ(current->tracks.size(), 1u);
}

TEST(PruneTest, KeepsOnlyTheCurrentGeneration) {
    TemporaryFolder flat;
    writeIndexDirectory(flat.path(), generationIndex(1));
    // A flat index has no current.txt, so nothing tells which generation to keep, and pruning
    // refuses.
    EXPECT_EQ(prune_index_root(flat.path()).error(), "missing current generation");

    TemporaryFolder folder;
    const auto root = folder.path();
    {
        // The block bounds the life of the lock; the prune after it needs the lock for itself.
        IndexResult<WriterLock> lock = lock_writer(root);
        ASSERT_TRUE(lock.ok());
        // Each publication moves the pointer, so "3" is the current one in the end.
        for (const char* name : {"1", "2", "3"}) ASSERT_TRUE(stageAndPublish(*lock, name, generationIndex(2)).ok());
        std::filesystem::create_directories(root / "generations" / "notes");
        std::filesystem::create_directories(root / ".staging" / "9");
        // A leftover temporary pointer that names "2" must neither save that generation nor
        // survive the pruning.
        writeFile(root / "current.txt.tmp", "generations/2\n");
        // Pruning waits for no reader, but needs the lock.
        EXPECT_EQ(prune_index_root(root).error(), "index writer is busy");
    }
    ASSERT_TRUE(prune_index_root(root).ok());
    EXPECT_FALSE(std::filesystem::exists(root / "generations" / "1"));
    EXPECT_FALSE(std::filesystem::exists(root / "generations" / "2"));
    EXPECT_TRUE(std::filesystem::exists(root / "generations" / "3"));
    // "notes" is no generation name, so the folder is not pruning's to delete.
    EXPECT_TRUE(std::filesystem::exists(root / "generations" / "notes"));
    EXPECT_FALSE(std::filesystem::exists(root / ".staging" / "9"));
    EXPECT_FALSE(std::filesystem::exists(root / "current.txt.tmp"));
    EXPECT_TRUE(load_index(root).ok());

    // A current generation that does not load is not pruned around.
    writeFile(root / "generations" / "3" / "keys.fst", "broken");
    std::filesystem::create_directories(root / "generations" / "1");
    // The current generation is loaded before anything is deleted. If it is damaged, generation 1
    // stays, as it may be the only usable index left.
    EXPECT_EQ(prune_index_root(root).error(), "key map has no valid footer");
    EXPECT_TRUE(std::filesystem::exists(root / "generations" / "1"));
}

TEST(PublishGenerationTest, AReaderSeesOneWholeGenerationAtATime) {
    TemporaryFolder folder;
    const auto root = folder.path();
    IndexResult<WriterLock> lock = lock_writer(root);
    ASSERT_TRUE(lock.ok());
    ASSERT_TRUE(stageAndPublish(*lock, "1", generationIndex(1)).ok());
    std::atomic<bool> done{false};
    std::atomic<int> loads{0};
    // A plain string is enough: only the reader touches it while running, and the main thread
    // looks at it after join().
    std::string readerFault;
    std::thread reader([&] {
        while (!done && readerFault.empty()) {
            IndexResult<LoadedIndex> index = load_index(root);
            if (!index) {
                readerFault = index.error();
                break;
            }
            // Taken from the number of tracks loaded, so the check needs no knowledge of which
            // generation happened to be current.
            const std::string expected = "gen " + std::to_string(index->tracks.size());
            for (const IndexTrack& track : index->tracks) {
                if (track.title != expected) readerFault = "mixed generations: " + track.title + " in " + expected;
            }
            ++loads;
        }
    });
    // Each of these 39 generations has a different number of tracks, so a mixture of any two would
    // show up in the titles.
    for (int generation = 2; generation <= 40; ++generation) {
        const IndexStatus published = stageAndPublish(*lock, std::to_string(generation), generationIndex(generation));
        ASSERT_TRUE(published.ok()) << published.error();
    }
    done = true;
    reader.join();
    EXPECT_EQ(readerFault, "");
    // Without one completed load, the empty fault text would prove nothing.
    EXPECT_GT(loads.load(), 0);
}

}  // namespace
}  // namespace zarn::indexer
