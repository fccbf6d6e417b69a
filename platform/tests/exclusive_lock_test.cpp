// flock exclusion within a process, against flock(1) in another process,
// and after a holder is killed.
#include "zarn/platform/exclusive_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "file_system_fixture.h"

namespace zarn::platform {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

// flock(1) holding `path` for as long as it runs; ready once it has the lock.
class FlockHolder {
public:
    // Returns once the child has either printed "locked" or closed its output. If the pipe or the
    // lock fails, locked() stays false, so callers check it first.
    explicit FlockHolder(const fs::path& path) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            ::setpgid(0, 0);
            ::dup2(ready[1], STDOUT_FILENO);
            ::execlp("flock", "flock", "--exclusive", path.c_str(), "sh", "-c", "echo locked; exec sleep 60",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        char line[8] = {};
        // The parent has closed its own write end, so a flock that cannot start or exits early
        // gives end of file, and read returns 0 instead of waiting forever. "locked" and its
        // newline take 7 of the 8 bytes.
        locked_ = ::read(ready[0], line, sizeof line) > 0;
        ::close(ready[0]);
    }
    ~FlockHolder() { kill(); }
    bool locked() const { return locked_; }
    void kill() {
        // Without a child there is nothing to signal, and negating 0 or -1 below would address the
        // wrong processes. The sleeping command inherits the locked descriptor, so killing flock
        // alone would leave the lock held.
        if (child_ <= 0) return;
        // Killing the whole group takes the sleeping command down too.
        ::kill(-child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
        // Makes a second call do nothing, as when the destructor follows an explicit kill().
        child_ = -1;
    }

private:
    pid_t child_ = -1;
    bool locked_ = false;
};

// Runs flock(1) without waiting on `path`: its exit status (0: it got the lock).
int flockWithoutWaiting(const fs::path& path) {
    // The quotes keep spaces in the path together; the path itself must not contain a single
    // quote.
    const std::string command = "flock --nonblock --exclusive '" + path.string() + "' true";
    const int status = std::system(command.c_str());
    // flock exits with 1 when the lock is held elsewhere; -1 means the shell did not exit
    // normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// flock belongs to one open of the file and not to the process, so a second open conflicts even in
// the same thread. The test tries that, another thread and another process.
TEST(ExclusiveLock, ExcludesEveryOtherOpenOfTheFile) {
    TemporaryFolder folder;
    const fs::path path = folder.path() / "writer.lock";
    testing::writeFile(path, "kept");
    // The optional lets reset() below drop the lock in the middle of the test.
    std::optional<Result<ExclusiveLock>> first(ExclusiveLock::tryAcquire(path));
    ASSERT_TRUE(first->ok()) << first->error().message();
    EXPECT_TRUE(testing::openOnlyWithCloseOnExec(path));
    Refusal otherThread = Refusal::None;
    // Joined at once, so `otherThread` is written before it is read and needs no atomic.
    std::thread([&] { otherThread = ExclusiveLock::tryAcquire(path).error().refusal(); }).join();
    EXPECT_EQ(otherThread, Refusal::Busy);
    Result<ExclusiveLock> second = ExclusiveLock::tryAcquire(path);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().refusal(), Refusal::Busy);
    EXPECT_EQ(second.error().code(), EWOULDBLOCK);
    EXPECT_EQ(flockWithoutWaiting(path), 1);
    first.reset();
    // The same command that gave 1 now gives 0, so releasing the lock is visible to other
    // processes too.
    EXPECT_EQ(flockWithoutWaiting(path), 0);
    EXPECT_TRUE(ExclusiveLock::tryAcquire(path).ok());
    EXPECT_EQ(testing::readFile(path), "kept");  // never truncated
}

TEST(ExclusiveLock, WaitsForAHolderInAnotherProcessEvenOneThatIsKilled) {
    TemporaryFolder folder;
    const fs::path path = folder.path() / "import.lock";
    FlockHolder holder(path);
    ASSERT_TRUE(holder.locked());
    EXPECT_EQ(ExclusiveLock::tryAcquire(path).error().refusal(), Refusal::Busy);

    std::atomic<bool> taken = false;
    // The lock lives only inside the lambda, so it is released before join() returns and the final
    // tryAcquire can succeed.
    std::thread waiter([&] {
        Result<ExclusiveLock> lock = ExclusiveLock::acquire(path);
        taken = lock.ok();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Still false after 100 ms, so acquire is waiting and has not returned early with an error or
    // the lock.
    EXPECT_FALSE(taken.load());
    holder.kill();  // SIGKILL: the system drops the lock with the process
    waiter.join();
    EXPECT_TRUE(taken.load());
    EXPECT_TRUE(ExclusiveLock::tryAcquire(path).ok());
}

TEST(ExclusiveLock, RefusesALockPathThatIsNotARegularFile) {
    TemporaryFolder folder;
    const fs::path root = folder.path();
    testing::writeFile(root / "victim", "precious");
    fs::create_symlink(root / "victim", root / "link.lock");
    fs::create_directory(root / "folder.lock");
    testing::makeFifo(root / "fifo.lock");
    testing::makeSocket(root / "socket.lock");
    struct Case {
        const char* name;
        const char* entry;
        Refusal refusal;
    };
    const Case cases[] = {
        {"link", "link.lock", Refusal::Link},
        {"folder", "folder.lock", Refusal::NotRegularFile},
        {"fifo", "fifo.lock", Refusal::NotRegularFile},
        {"socket", "socket.lock", Refusal::NotRegularFile},
    };
    // The child waits for a writer, so a lock attempt that opened the FIFO for writing would
    // release it.
    testing::FifoPeer reader(root / "fifo.lock", /*asReader=*/true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExclusiveLock::tryAcquire(root / c.entry).error().refusal(), c.refusal);
        // The waiting form has to refuse as well; if it blocked on one of these entries, the test
        // would hang.
        EXPECT_EQ(ExclusiveLock::acquire(root / c.entry).error().refusal(), c.refusal);
    }
    EXPECT_TRUE(reader.stillBlocked());
    EXPECT_EQ(testing::readFile(root / "victim"), "precious");
    // A missing parent folder is reported as a system error; acquiring a lock does not create
    // folders.
    EXPECT_EQ(ExclusiveLock::tryAcquire(root / "missing" / "x.lock").error().code(), ENOENT);
}

}  // namespace
}  // namespace zarn::platform
