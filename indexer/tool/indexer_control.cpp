/*
 * Turns lines from standard input into a shared running, paused or disconnected state that a
 * working thread checks at its control points. spawn_stdin_control first drains the input already
 * there on the caller's thread, then hands any unfinished line to a detached reader that blocks
 * for more. Both paths go through readInput and takeLines, and state changes go through set, which
 * wakes wait_for_control. Disconnected is final: whichever path sets it stops reading, so no later
 * line can bring the state back.
 */
#include "indexer_control.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "command_options.h"
#include "status_output.h"
#include "zarn/platform/utf8.h"

namespace zarn::indexer::tool {
namespace {

struct IndexerControlState {
    enum Tag { Running = 0, Paused = 1, Disconnected = 2 };
    std::mutex mutex;
    std::condition_variable changed;
    Tag tag = Running;
    // Meaningful only while Paused; zero is a pause that gets no PAUSED line.
    uint64_t identifier = 0;

    // Changes both fields under one lock, so a waiter never sees a new tag with an old number. The
    // notify comes after the lock is gone, so a woken waiter need not block on it.
    void set(Tag newTag, uint64_t newIdentifier) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            tag = newTag;
            identifier = newIdentifier;
        }
        changed.notify_all();
    }
};

// Never destroyed: the detached reader may outlive main.
IndexerControlState& controlState() {
    static IndexerControlState* state = new IndexerControlState;
    return *state;
}

std::atomic<bool> controlEnabled{false};

// Takes the complete lines of `pending` in; false (state Disconnected) on a
// line that is not UTF-8.
bool takeLines(IndexerControlState& state, std::string& pending) {
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
        std::string_view line(pending.data(), end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!platform::isValidUtf8(line)) {
            state.set(IndexerControlState::Disconnected, 0);
            return false;
        }
        if (const std::optional<ControlLine> control = parse_control_line(line)) {
            if (control->kind == ControlLine::Resume) {
                state.set(IndexerControlState::Running, 0);
            } else {
                state.set(IndexerControlState::Paused, control->identifier);
            }
        }
        // The view `line` points into `pending`, so the erase has to come after parsing. An
        // unfinished tail stays for the next read: "RESUME\nPAU" leaves "PAU".
        pending.erase(0, end + 1);
    }
    return true;
}

enum class InputRead { Data, Waiting, Ended };

// One read of standard input; `wait` false returns Waiting at once when
// nothing is there yet.
InputRead readInput(std::string& pending, bool wait) {
    for (;;) {
        if (!wait) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            const int ready = ::poll(&input, 1, 0);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) return InputRead::Waiting;
            // A hang-up is not treated as the end here: the read below still collects bytes left
            // in the pipe and then reports zero.
            if (ready < 0 || (input.revents & POLLNVAL) != 0) return InputRead::Ended;
        }
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return InputRead::Ended;
        pending.append(buffer, size_t(got));
        return InputRead::Data;
    }
}

void readStandardInput(std::string pending) {
    IndexerControlState& state = controlState();
    while (readInput(pending, true) == InputRead::Data) {
        if (!takeLines(state, pending)) return;
    }
    state.set(IndexerControlState::Disconnected, 0);
}

}  // namespace

// Matching is exact: "PAUSE 12" gives Pause with 12, while "PAUSE" without the space is ignored.
std::optional<ControlLine> parse_control_line(std::string_view line) {
    if (line == "RESUME") return ControlLine{ControlLine::Resume, 0};
    constexpr std::string_view kPause = "PAUSE ";
    if (line.substr(0, kPause.size()) != kPause) return std::nullopt;
    const std::optional<uint64_t> number = parseUnsignedDecimal(line.substr(kPause.size()), UINT64_MAX);
    if (!number) return std::nullopt;
    return ControlLine{ControlLine::Pause, *number};
}

ProgramStatus spawn_stdin_control() {
    controlEnabled.store(true);
    // What the controller sent before the program started (lines, or an
    // input already closed) counts from the first control point on.
    IndexerControlState& state = controlState();
    std::string pending;
    for (;;) {
        const InputRead read = readInput(pending, false);
        if (read == InputRead::Waiting) break;
        if (read == InputRead::Ended) {
            state.set(IndexerControlState::Disconnected, 0);
            return programDone();
        }
        // The state is already Disconnected, so no reader is started and the failure surfaces at
        // the next wait_for_control.
        if (!takeLines(state, pending)) return programDone();
    }
    try {
        std::thread(readStandardInput, std::move(pending)).detach();
    } catch (const std::system_error& error) {
        return ProgramError::system(error.code().value(), error.what());
    }
    return programDone();
}

ProgramStatus wait_for_control() {
    if (!controlEnabled.load()) return programDone();
    IndexerControlState& state = controlState();
    std::unique_lock<std::mutex> lock(state.mutex);
    for (;;) {
        if (state.tag == IndexerControlState::Running) return programDone();
        if (state.tag == IndexerControlState::Disconnected) {
            return ProgramError::system(EPIPE, "Index controller disconnected");
        }
        const uint64_t waitingFor = state.identifier;
        if (waitingFor != 0) write_output("PAUSED\t" + std::to_string(waitingFor) + "\n");
        // Waking on a changed number as well lets PAUSE 8 during PAUSE 7 go round the loop and be
        // acknowledged, while a repeated PAUSE 7 stays silent.
        state.changed.wait(lock, [&] {
            return state.tag != IndexerControlState::Paused || state.identifier != waitingFor;
        });
    }
}

}  // namespace zarn::indexer::tool
