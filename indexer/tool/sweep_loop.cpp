/*
 * Builds a new generation in a staging folder and publishes it, once or at a fixed interval. A
 * sweep holds the writer lock from before staging until after pruning, and hands back an empty
 * optional on success. The loop turns a failure into output lines and decides whether to return it
 * or try again.
 */
#include "sweep_loop.h"

#include <chrono>
#include <optional>
#include <thread>

#include "generations/generation_store.h"
#include "generations/writer_lock.h"
#include "index_build.h"
#include "indexer_control.h"
#include "json_text.h"
#include "status_output.h"

namespace zarn::indexer::tool {
namespace {

struct SweepFailure {
    ProgramError error;
    bool beforeStart = false;  // the controller left before the sweep began: no FAILED line
};

std::optional<SweepFailure> sweep(const std::vector<std::string>& roots, const std::filesystem::path& indexRoot) {
    if (ProgramStatus control = wait_for_control(); !control) return SweepFailure{std::move(control).takeError(), true};
    std::optional<std::filesystem::path> staging;
    // Removes the staging folder only once there is one; a removal error is dropped so that the
    // caller still gets the original failure.
    auto failed = [&](ProgramError error) {
        if (staging) {
            std::error_code ignored;
            std::filesystem::remove_all(*staging, ignored);
        }
        return SweepFailure{std::move(error), false};
    };
    IndexResult<WriterLock> lock = lock_writer(indexRoot);
    if (!lock) return failed(fromIndex(IndexError{lock.error()}));
    // Staging and publishing must be given this same name, a wall-clock count of nanoseconds.
    const std::string name = std::to_string(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    IndexResult<std::filesystem::path> staged = begin_staging(*lock, name);
    if (!staged) return failed(fromIndex(IndexError{staged.error()}));
    staging = *staged;
    ProgramResult<BuildSummary> summary = run_build(roots, *staging);
    if (!summary) return failed(std::move(summary).takeError());
    const uint64_t tracks = summary->tracks;
    progress_line(95, tracks, tracks, "Replacing saved library cache");
    // Last chance to give up the build before it is published. Unlike at the first wait, a failure
    // here discards the staging folder and counts as a failed sweep.
    if (ProgramStatus control = wait_for_control(); !control) return failed(std::move(control).takeError());
    if (IndexStatus published = publish_generation(*lock, *staging, name); !published) {
        return failed(fromIndex(IndexError{published.error()}));
    }
    staging.reset();
    progress_line(97, tracks, tracks, "Removing previous cache files");
    // The new generation is already published, so a failed cleanup is only reported and the sweep
    // still succeeds.
    if (!prune_cache(*lock)) write_error_line("zarn-indexer: published cache; obsolete-cache cleanup deferred");
    { WriterLock released = std::move(*lock); }
    // The lock was moved into a block that has ended, so it is gone before UPDATED is written.
    write_output("UPDATED\ttracks=" + std::to_string(tracks) + "\tkeys=" + std::to_string(summary->keys) +
                 "\tindexBytes=" + std::to_string(summary->indexBytes) + "\tscanMs=" +
                 fixed_decimals(summary->scanMs, 3) + "\tbuildMs=" + fixed_decimals(summary->buildMs, 3) + "\n");
    write_error_line("zarn-indexer: published " + std::to_string(tracks) + " tracks, " +
                     std::to_string(summary->keys) + " keys, " + std::to_string(summary->indexBytes) + " bytes in " +
                     fixed_decimals(summary->scanMs + summary->buildMs, 3) + " ms");
    return std::nullopt;
}

}  // namespace

ProgramStatus run_sweeps(const std::vector<std::string>& roots, const std::filesystem::path& indexRoot,
                         uint64_t intervalSeconds, bool once) {
    for (;;) {
        const auto start = std::chrono::steady_clock::now();
        std::optional<SweepFailure> failure = sweep(roots, indexRoot);
        // This return ends watch as well as rebuild; after other failures watch carries on.
        if (failure && failure->beforeStart) return std::move(failure->error);
        if (failure) {
            write_output("FAILED\n");
            write_error_line("zarn-indexer: index sweep failed: " + failure->error.message);
            if (once) return std::move(failure->error);
        }
        if (once) return programDone();
        // Counted from the start of the sweep: with an interval of 60, a sweep of 45 seconds is
        // followed by a 15 second sleep, and one of 70 by the next sweep at once.
        const auto next = start + std::chrono::seconds(intervalSeconds);
        if (std::chrono::steady_clock::now() < next) std::this_thread::sleep_until(next);
    }
}

}  // namespace zarn::indexer::tool
