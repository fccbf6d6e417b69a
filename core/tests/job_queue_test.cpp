// The task executor, the operation job queue and the handle's C entries.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "jobs/operation_job_queue.h"
#include "media_tool_fixture.h"
#include "jobs/task_executor.h"
#include "zarn/core.h"
#include "zarn/jobs.h"
#include "zarn/rotation.h"

namespace zarn::core {
namespace {

// Holds tasks until opened, so a test can fill queues deterministically.
class Gate {
public:
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        // Counts arrivals and is never lowered, so awaitWaiters still returns for a task that has
        // already passed the gate. Both kinds of waiter share one condition variable, hence
        // notify_all.
        ++waiting_;
        changed_.notify_all();
        // Once the gate is open the predicate holds at once, so tasks that arrive later pass
        // without blocking.
        changed_.wait(lock, [&] { return open_; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Returns when count tasks have reached the gate, which means that they have left the queue
    // and are running on a worker.
    void awaitWaiters(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return waiting_ >= count; });
    }

private:
    // Guards open_ and waiting_, which are read and written from the test's thread and the
    // workers.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int waiting_ = 0;
};

// Gives the text of the exception that submit throws, or an empty string if it was accepted, so
// one comparison checks both the refusal and its reason.
std::string refusalOf(const std::function<void()>& submit) {
    try {
        submit();
        return "";
    } catch (const std::exception& error) {
        return error.what();
    }
}

// The default follows the given count up to a cap of 8, and 0 gives 2 workers. The constructor
// does not cap: asking for 9 throws.
TEST(TaskExecutor, WorkerCounts) {
    EXPECT_EQ(TaskExecutor::defaultWorkerCount(16), 8u);
    EXPECT_EQ(TaskExecutor::defaultWorkerCount(0), 2u);
    EXPECT_EQ(TaskExecutor::defaultWorkerCount(1), 1u);
    EXPECT_EQ(refusalOf([] { TaskExecutor executor(9, 1); }), "TaskExecutor worker limit exceeded");
    TaskExecutor eight(8, 1);
    EXPECT_EQ(eight.statistics().workers, 8u);
}

TEST(TaskExecutor, CapacityCountsOnlyWaitingTasks) {
    Gate gate;
    // A capacity of 0 selects the default, which the loop below shows to be 256 waiting tasks.
    TaskExecutor executor(1, 0);
    executor.submit([&](std::stop_token) { gate.wait(); });
    gate.awaitWaiters(1);  // running, no longer waiting
    for (int i = 0; i < 256; ++i) executor.submit([](std::stop_token) {});
    EXPECT_EQ(refusalOf([&] { executor.submit([](std::stop_token) {}); }), "TaskExecutor queue is full");
    TaskExecutorStatistics full = executor.statistics();
    // One running task and 256 waiting ones make 257; the refused submission is not counted. Slot
    // 3 holds the one refusal so far and slot 7 equals the capacity.
    EXPECT_EQ(full.submitted, 257u);
    EXPECT_EQ(full.rejections.counts[3], 1u);
    EXPECT_EQ(full.rejections.counts[7], 256u);
    EXPECT_EQ(refusalOf([&] { executor.submit({}); }), "TaskExecutor task is empty");
    // Must come before the executor is destroyed: destruction waits for the running task, and
    // Gate::wait pays no heed to the stop token.
    gate.open();
}

TEST(TaskExecutor, CloseDrainsAndFailuresDoNotStopTheWorker) {
    TaskExecutor executor(1, 8);
    // The exception is kept in the future and rethrown by get. The single worker has to outlive
    // it, or the task queued behind would never run.
    std::future<void> failing = executor.submit([](std::stop_token) { throw std::runtime_error("boom"); });
    std::atomic<int> ran{0};
    std::future<void> next = executor.submit([&](std::stop_token) { ++ran; });
    // Closing refuses new tasks only; those accepted before it still run, so next.get() below
    // returns.
    executor.close();
    EXPECT_EQ(refusalOf([&] { executor.submit([](std::stop_token) {}); }), "TaskExecutor is closed");
    EXPECT_THROW(failing.get(), std::runtime_error);
    next.get();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(executor.statistics().failed, 1u);
}

TEST(TaskExecutor, DestructionRunsWaitingTasksAndStopsRunningOnes) {
    std::atomic<int> ran{0};
    std::atomic<bool> sawStop{false};
    {
        // With one worker, the five counting tasks wait behind a task that ends only on a stop
        // request. Destruction must therefore both request the stop and drain the queue; dropping
        // the waiting tasks would leave ran at 0.
        TaskExecutor executor(1, 16);
        executor.submit([&](std::stop_token token) {
            while (!token.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawStop = true;
        });
        for (int i = 0; i < 5; ++i) executor.submit([&](std::stop_token) { ++ran; });
    }
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(ran, 5);
}

// Handler that finishes at once and echoes the operation's name as its message.
OperationResult answer(const OperationRequest& request, std::stop_token) {
    OperationResult result;
    result.message = request.operation;
    result.json = "{}";
    return result;
}

void awaitFinished(const OperationJobQueue& queue, uint64_t id) {
    for (int i = 0; i < 5000; ++i) {
        std::optional<OperationJob> job = queue.find(id);
        // A job that can no longer be found counts as finished, since the queue drops old finished
        // jobs by itself. The loop gives up after 5000 sleeps of 1 ms, at least five seconds.
        if (!job || job->finished) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "job " << id << " did not finish";
}

TEST(OperationJobQueue, CapacityRetentionAndRelease) {
    Gate gate;
    // Zeros select the defaults here too: 8 unfinished jobs and 64 retained finished ones.
    OperationJobQueue queue(1, 0, 0);
    auto held = [&](const OperationRequest& request, std::stop_token stop) {
        gate.wait();
        return answer(request, stop);
    };
    std::vector<uint64_t> ids;
    // Unlike the executor, this queue counts the running job against its capacity, so the ninth is
    // refused whether or not job 1 has started yet.
    for (int i = 0; i < 8; ++i) ids.push_back(queue.submit(OperationRequest{"op", {}}, held));
    EXPECT_EQ(ids.front(), 1u);
    EXPECT_EQ(ids.back(), 8u);
    EXPECT_EQ(refusalOf([&] { queue.submit(OperationRequest{"op", {}}, held); }), "OperationJobQueue is full");
    EXPECT_EQ(refusalOf([&] { queue.submit(OperationRequest{"op", {}}, {}); }), "OperationJobQueue handler is empty");
    gate.awaitWaiters(1);
    // Job 1 is certain to be at the gate by now. Only finished jobs can be released.
    EXPECT_FALSE(queue.release(ids.front()));  // running
    EXPECT_FALSE(queue.release(ids.back()));   // queued
    gate.open();
    for (uint64_t id : ids) awaitFinished(queue, id);

    // Finished jobs do not count against the capacity; 64 of them are kept.
    for (int i = 0; i < 57; ++i) awaitFinished(queue, queue.submit(OperationRequest{"op", {}}, answer));
    // 8 held jobs and 57 quick ones make 65, one more than is kept, so the oldest, job 1, has been
    // dropped and job 2 is now the first.
    EXPECT_EQ(queue.statistics().retained, 64u);
    EXPECT_FALSE(queue.find(1).has_value());
    EXPECT_TRUE(queue.find(2).has_value());
    EXPECT_TRUE(queue.release(2));
    EXPECT_EQ(queue.statistics().retained, 63u);
    OperationJobQueueStatistics statistics = queue.statistics();
    EXPECT_EQ(statistics.submitted, 65u);
    EXPECT_EQ(statistics.completed, 65u);
    // The full queue and the empty handler each count as a rejection, and neither used up an id or
    // counted as submitted.
    EXPECT_EQ(statistics.rejected, 2u);
    EXPECT_EQ(statistics.rejections.counts[7], 8u);
}

TEST(OperationJobQueue, ThrowingHandlerFailsTheJob) {
    OperationJobQueue queue(1, 8, 64);
    uint64_t id = queue.submit(OperationRequest{"op", {}},
                               [](const OperationRequest&, std::stop_token) -> OperationResult {
                                   throw std::runtime_error("disk gone");
                               });
    awaitFinished(queue, id);
    OperationJob job = *queue.find(id);
    // The exception's text goes into the job's error only; the result carries status 500 and a
    // general message that does not reveal the cause.
    EXPECT_EQ(job.state, kJobFailed);
    EXPECT_EQ(job.error, "disk gone");
    EXPECT_EQ(job.result.statusCode, 500);
    EXPECT_EQ(job.result.json, R"({"status":"error","message":"Operation job failed"})");
    queue.close();
    EXPECT_EQ(refusalOf([&] { queue.submit(OperationRequest{"op", {}}, answer); }), "OperationJobQueue is closed");
}

// The handle through its C entries.
class JobQueueHandle : public ::testing::Test {
protected:
    void SetUp() override { queue = zarn_operation_job_queue_create(); }
    void TearDown() override { zarn_operation_job_queue_free(queue); }

    // Submits and polls until the job is finished; the answer must be JSON.
    nlohmann::json runJob(const char* operation) {
        uint64_t id = zarn_operation_job_submit(queue, operation);
        EXPECT_NE(id, 0u) << zarn_operation_job_queue_error(queue);
        for (int i = 0; i < 5000 && id != 0; ++i) {
            // Each lookup loads the job's present state into the handle, and the getters read from
            // there. Without a new lookup in every round the status would stay at 202, the answer
            // for an unfinished job.
            EXPECT_EQ(zarn_operation_job_lookup(queue, id), 1);
            if (zarn_operation_job_http_status(queue) != 202) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::string json = zarn_operation_job_status_json(queue);
        EXPECT_TRUE(nlohmann::json::accept(json)) << json;
        // With exceptions off, malformed text gives a discarded value instead of throwing. The
        // handle still holds this job afterwards, so callers can go on to read its status and
        // state.
        return nlohmann::json::parse(json, nullptr, false);
    }

    zarn_operation_job_queue* queue = nullptr;
};

TEST_F(JobQueueHandle, JobsRunOnThePrivateStateInOrder) {
    zarn_core* core = zarn_core_create();
    zarn_operation_job_set_parameter(queue, "name", "Ann");
    std::vector<uint64_t> ids;
    // Parameters stay set across submissions, so all five jobs get the name "Ann" until the batch
    // is cleared.
    for (int i = 0; i < 5; ++i) ids.push_back(zarn_operation_job_submit(queue, "add_singer"));
    EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
    zarn_operation_job_clear_parameters(queue);
    // The single worker takes jobs in order, so this sixth job sees all five singers without
    // waiting for each job separately.
    nlohmann::json state = runJob("state");
    ASSERT_EQ(state["singers"].size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(state["singers"][i]["id"], i + 1);
    EXPECT_EQ(state["operatorHistory"]["undoCount"], 5);
    EXPECT_EQ(zarn_core_singer_count(core), 0);  // contexts are untouched
    EXPECT_EQ(zarn_operation_job_lookup(queue, 3), 1);
    EXPECT_EQ(zarn_operation_job_state(queue), 2);
    EXPECT_STREQ(zarn_operation_job_state_name(queue), "ok");
    EXPECT_STREQ(zarn_operation_job_message(queue), "Singer added");
    EXPECT_STREQ(zarn_operation_job_operation(queue), "add_singer");
    EXPECT_EQ(zarn_operation_job_id(queue), 3u);
    EXPECT_EQ(zarn_operation_job_queue_completed_count(queue), 6u);
    EXPECT_EQ(zarn_operation_job_queue_worker_count(queue), 1u);
    zarn_core_free(core);
}

TEST_F(JobQueueHandle, UnknownOperationCompletesWithItsAnswer) {
    nlohmann::json answer = runJob("filler_play");
    // An unknown name is not refused at submission. The job itself completes, state 2, while the
    // state name and the 404 come from the operation's answer.
    EXPECT_EQ(zarn_operation_job_state(queue), 2);
    EXPECT_EQ(zarn_operation_job_http_status(queue), 404);
    EXPECT_STREQ(zarn_operation_job_state_name(queue), "error");
    EXPECT_EQ(answer["message"], "Unknown operation: filler_play");
}

TEST_F(JobQueueHandle, ParameterAndNameLimits) {
    std::string name128(128, 'x');
    EXPECT_NE(zarn_operation_job_submit(queue, name128.c_str()), 0u);
    std::string name129(129, 'x');
    EXPECT_EQ(zarn_operation_job_submit(queue, name129.c_str()), 0u);
    EXPECT_STREQ(zarn_operation_job_queue_error(queue), "API operation name is too large");

    zarn_operation_job_set_parameter(queue, "name", std::string(32768, 'v').c_str());
    // A parameter that is accepted clears the error text left by an earlier call.
    EXPECT_STREQ(zarn_operation_job_queue_error(queue), "");
    zarn_operation_job_set_parameter(queue, "name", std::string(32769, 'v').c_str());
    EXPECT_STREQ(zarn_operation_job_queue_error(queue), "API parameter value is too large");
    // Starts a fresh batch, so that the refused submission below is due to the oversized key
    // alone.
    zarn_operation_job_clear_parameters(queue);

    std::string key129(129, 'k');
    zarn_operation_job_set_parameter(queue, key129.c_str(), "v");
    EXPECT_STREQ(zarn_operation_job_queue_error(queue), "API parameter key is too large");
    zarn_operation_job_set_parameter(queue, "name", "fine");
    // One bad parameter spoils the whole batch: the valid one set after it does not help, and
    // submission is refused until the parameters are cleared.
    EXPECT_EQ(zarn_operation_job_submit(queue, "add_singer"), 0u);
    std::string error = zarn_operation_job_queue_error(queue);
    EXPECT_EQ(error.rfind("API parameter batch rejected: {", 0), 0u) << error;
    // The error is a fixed prefix followed by a JSON report, so the text is cut at its first brace
    // before parsing.
    EXPECT_TRUE(nlohmann::json::accept(error.substr(error.find('{'))));
    zarn_operation_job_clear_parameters(queue);
    EXPECT_NE(zarn_operation_job_submit(queue, "state"), 0u);
}

TEST_F(JobQueueHandle, FolderOperationsWorkOnThePrivateLibrary) {
    testing::TemporaryFolder media;
    // Generates short real tones, one per format, so that the scan has playable media to index.
    for (const char* name : {"Alpha One.mp3", "Beta Two.wav"})
        ASSERT_TRUE(testing::runTool("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=0.2 " +
                                     testing::shellQuoted((media / name).string())));
    zarn_operation_job_set_parameter(queue, "folderPath", media.path().string().c_str());
    EXPECT_EQ(runJob("scan_folder"), (nlohmann::json{{"status", "ok"}, {"indexed", 2}, {"message", "Folder scanned"}}));
    EXPECT_EQ(runJob("replace_library_from_folder"),
              (nlohmann::json{{"status", "ok"}, {"indexed", 2}, {"message", "Library replaced"}}));
    // folderPath is still set and does not disturb the search. The match ignores case, and the
    // title comes from the file name without its extension.
    zarn_operation_job_set_parameter(queue, "query", "beta");
    nlohmann::json found = runJob("search");
    ASSERT_EQ(found["count"], 1);
    EXPECT_EQ(found["results"][0]["title"], "Beta Two");
    zarn_operation_job_clear_parameters(queue);
    // Names an existing file rather than a folder, so the refusal is about the kind of path and
    // not a missing one.
    zarn_operation_job_set_parameter(queue, "folderPath", (media / "Alpha One.mp3").string().c_str());
    nlohmann::json refused = runJob("scan_folder");
    EXPECT_EQ(zarn_operation_job_http_status(queue), 400);
    EXPECT_NE(refused["message"].get<std::string>().find("Media folder is not a directory"), std::string::npos);
}

TEST_F(JobQueueHandle, LookupReleaseAndClose) {
    uint64_t id = zarn_operation_job_submit(queue, "state");
    // Waiting for this later job on the single worker ensures that the first is finished, as
    // release requires.
    runJob("operations");
    ASSERT_EQ(zarn_operation_job_lookup(queue, id), 1);
    EXPECT_EQ(zarn_operation_job_lookup(queue, 0), 0);
    EXPECT_EQ(zarn_operation_job_id(queue), id);  // unchanged by id 0
    EXPECT_EQ(zarn_operation_job_release(queue, id), 1);
    // Releasing the job that the handle is showing also resets the handle.
    EXPECT_EQ(zarn_operation_job_id(queue), 0u);
    // Unlike id 0, an unknown id replaces what the handle shows with the missing answer: state 4
    // and status 404.
    EXPECT_EQ(zarn_operation_job_lookup(queue, id), 0);
    EXPECT_STREQ(zarn_operation_job_queue_error(queue), "Operation job not found");
    EXPECT_EQ(zarn_operation_job_state(queue), 4);
    EXPECT_EQ(zarn_operation_job_http_status(queue), 404);
    EXPECT_STREQ(zarn_operation_job_status_json(queue), R"({"status":"missing"})");

    // Accepted before the close, so it must still run to state 2 although later submissions are
    // refused.
    uint64_t beforeClose = zarn_operation_job_submit(queue, "state");
    zarn_operation_job_queue_close(queue);
    EXPECT_EQ(zarn_operation_job_submit(queue, "state"), 0u);
    EXPECT_STREQ(zarn_operation_job_queue_error(queue), "OperationJobQueue is closed");
    for (int i = 0; i < 5000; ++i) {
        zarn_operation_job_lookup(queue, beforeClose);
        if (zarn_operation_job_state(queue) == 2) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(zarn_operation_job_state(queue), 2);
}

TEST(JobQueueNullHandle, AnswersItsFixedValues) {
    EXPECT_STREQ(zarn_operation_job_queue_error(nullptr), "Invalid operation job queue");
    EXPECT_EQ(zarn_operation_job_submit(nullptr, "state"), 0u);
    EXPECT_EQ(zarn_operation_job_state(nullptr), 4);
    EXPECT_STREQ(zarn_operation_job_state_name(nullptr), "missing");
    EXPECT_EQ(zarn_operation_job_http_status(nullptr), 404);
    EXPECT_STREQ(zarn_operation_job_message(nullptr), "Operation job not found");
    EXPECT_STREQ(zarn_operation_job_status_json(nullptr), R"({"status":"missing"})");
    EXPECT_STREQ(zarn_operation_job_operation(nullptr), "");
    EXPECT_EQ(zarn_operation_job_queue_worker_count(nullptr), 0u);
    // These calls return nothing to compare; the test passes if they come back without crashing.
    zarn_operation_job_set_parameter(nullptr, "a", "b");
    zarn_operation_job_queue_close(nullptr);
    zarn_operation_job_queue_free(nullptr);
}

}  // namespace
}  // namespace zarn::core
