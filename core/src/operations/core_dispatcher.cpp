/*
 * Turns a named request with text parameters into a call on the library state and one filled
 * result. runCoreOperation collects boundary rejections around dispatchCoreOperation, which checks
 * the request, bundles what a body needs into an OperationCall and turns exceptions into error
 * answers. runOperation then finds the body by name. Singer edits and edits of single queue
 * entries run inside an operator transaction when a history is given; library, playback and
 * current-item changes call the state directly.
 */
#include "operations/core_dispatcher.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "boundary/boundary_rejection.h"
#include "history/performance_history.h"
#include "library/library_replacement.h"
#include "library_search/library_song_search.h"
#include "library_search/song_query.h"
#include "operations/operation_answers.h"
#include "operations/operation_parameters.h"
#include "performance_probe/performance_probe.h"
#include "state_document/state_document.h"

namespace zarn::core {
namespace {

constexpr int32_t kSearchDefaultLimit = 100;
constexpr int32_t kSearchLargestLimit = 250;

// What one operation body works with.
struct OperationCall {
    // The references are borrowed from the dispatching call, so an OperationCall must not outlive
    // it.
    OperationResult& result;
    LibraryState& state;
    // Null when the caller keeps no undo history: edits then run without a transaction, and rows
    // marked needsHistory are refused.
    OperatorHistory* history;
    const OperationParameters& parameters;
    // Read by the performance probe alone; the other bodies run to their end once started.
    std::stop_token stop;
};

using OperationBody = void (*)(OperationCall&);

struct OperationRow {
    OperationBody body;
    bool needsHistory;  // "operator_history_" rows run only with a history
};

// Runs `body` (answering an id, or 1 / 0 for a yes-or-no change) inside
// its own operator transaction when a history is given, so that each edit
// becomes one undo step. Answers 0 without running the body when a
// transaction is already open.
template <typename Body>
int32_t runInOperatorTransaction(OperationCall& call, Body&& body) {
    // The answer of body decides the outcome: 1 or more commits, 0 cancels. An id of 7 is
    // therefore committed and returned as 7, and a plain yes as 1.
    OperatorHistory* history = call.history;
    if (history == nullptr) return body();
    if (!history->beginTransaction(call.state)) return 0;
    try {
        int32_t outcome = body();
        if (outcome >= 1) {
            if (history->commitTransaction(call.state)) return outcome;
            // A refused commit may already have closed the transaction. Only one that is still
            // open goes on to the cancel below.
            if (!history->transactionOpen()) return 0;
        }
        history->cancelTransaction();
        return 0;
    } catch (...) {
        // The exception can also come from the commit, after the transaction has closed, hence the
        // test. Without this cancel a throwing body would leave the transaction open, and the next
        // edit would be refused at beginTransaction.
        if (history->transactionOpen()) history->cancelTransaction();
        throw;
    }
}

// Turns the yes or no of body into 1 or 0 for the transaction runner and back. A false answer also
// covers a refused begin or commit; the caller cannot tell these apart from the result.
template <typename Body>
void changedInTransaction(OperationCall& call, const char* message, Body&& body) {
    bool changed = runInOperatorTransaction(call, [&]() -> int32_t { return body() ? 1 : 0; }) >= 1;
    makeChangedResult(call.result, changed, message);
}

// Keeps the number that body returned, because the answer has to carry the new id. Zero, whether
// it comes from body, begin or commit, is answered with the refusal text instead.
template <typename Body>
void idInTransaction(OperationCall& call, const char* key, const char* message, const char* refusal,
                     Body&& body) {
    int32_t id = runInOperatorTransaction(call, body);
    if (id >= 1)
        makeIdResult(call.result, key, id, message);
    else
        makeChangedResult(call.result, false, refusal);
}

int32_t integer(OperationCall& call, std::string_view key) { return requireIntParameter(call.parameters, key); }

void stateOperation(OperationCall& call) { captureCoreState(call.result, call.state, call.history); }

void operationsOperation(OperationCall& call) {
    makeOkResult(call.result, "Operations listed");
    std::ostringstream body;
    body << "{\"status\":\"ok\",\"operations\":[";
    bool first = true;
    for (const std::string& name : listCoreOperations()) {
        if (!first) body << ',';
        first = false;
        writeJsonString(body, name);
    }
    body << "]}";
    // Assigned after makeOkResult, so the list built here is what the answer carries.
    call.result.json = body.str();
}

// Runs outside runInOperatorTransaction even when a history is given, so an added song makes no
// undo step of its own.
void addSongOperation(OperationCall& call) {
    const std::string& format = requireTextParameter(call.parameters, "format");
    const std::string& artist = requireTextParameter(call.parameters, "artist");
    const std::string& title = requireTextParameter(call.parameters, "title");
    const std::string& path = requireTextParameter(call.parameters, "path");
    // The arguments go path, title, artist, format, which is not the order they are read in. All
    // four are strings, so a swap would still compile.
    int32_t id = call.state.addSongFromFile(path, title, artist, format);
    if (id >= 1)
        makeIdResult(call.result, "songId", id, "Song added");
    else
        makeErrorResult(call.result, 400, "Song was not added");
}

// The folder operations answer how many songs the scan found.
void folderOperation(OperationCall& call, uint64_t (*work)(LibraryState&, const std::string&), const char* message) {
    // Both folder operations share this body and differ only in the function that does the work
    // and in the message.
    const std::string& folder = requireTextParameter(call.parameters, "folderPath");
    const uint64_t found = work(call.state, folder);
    constexpr uint64_t kLargestCount = std::numeric_limits<int32_t>::max();
    // The answer holds a 32-bit number, so a larger count stops at 2147483647 instead of wrapping:
    // 3000000000 songs would otherwise come out negative.
    makeIdResult(call.result, "indexed", static_cast<int32_t>(std::min(found, kLargestCount)), message);
}

void scanFolderOperation(OperationCall& call) { folderOperation(call, scanFolderIntoLibrary, "Folder scanned"); }

void replaceLibraryFromFolderOperation(OperationCall& call) {
    folderOperation(call, replaceLibraryFromFolder, "Library replaced");
}

void searchOperation(OperationCall& call) {
    int32_t limit = optionalIntParameter(call.parameters, "limit", kSearchDefaultLimit);
    // Leaves 1 to 250, so the cast below cannot turn a negative number into a huge count. A limit
    // of -5 or 0 becomes 1, 1000 becomes 250, and an absent one stays 100.
    limit = std::clamp(limit, 1, kSearchLargestLimit);
    const std::string& query = requireTextParameter(call.parameters, "query");
    std::vector<Song> found = searchLibrarySongs(call.state.songList(), query, static_cast<uint64_t>(limit),
                                                 kSongFieldFileName, kSongWordsAll);
    makeOkResult(call.result, "Search completed");
    // This is the size of the returned list, not a total of matches beyond the limit. It appears
    // twice, as text in the fields and as a number in the JSON.
    call.result.fields.emplace("count", std::to_string(found.size()));
    std::ostringstream body;
    body << "{\"status\":\"ok\",\"count\":" << found.size() << ",\"results\":[";
    for (size_t i = 0; i < found.size(); ++i) {
        if (i != 0) body << ',';
        writeSongJson(body, found[i]);
    }
    body << "]}";
    call.result.json = body.str();
}

void addSingerOperation(OperationCall& call) {
    idInTransaction(call, "singerId", "Singer added", "Singer was not added", [&] {
        // The name is read inside the transaction, so an exception from the parameter helper
        // passes through runInOperatorTransaction, which cancels before handing it on. When a
        // transaction is already open, the parameters are not looked at.
        return call.state.addSinger(requireTextParameter(call.parameters, "name"));
    });
}

void updateSingerOperation(OperationCall& call) {
    changedInTransaction(call, "Singer updated", [&] {
        // Reading the name in its own statement fixes the order of the reads. Arguments of one
        // call have no fixed order, so with two bad parameters the reported one could otherwise
        // vary.
        std::string name = requireTextParameter(call.parameters, "name");
        return call.state.updateSinger(integer(call, "singerId"), std::move(name));
    });
}

void deleteSingerOperation(OperationCall& call) {
    changedInTransaction(call, "Singer deleted", [&] { return call.state.deleteSinger(integer(call, "singerId")); });
}

void moveSingerBeforeOperation(OperationCall& call) {
    changedInTransaction(call, "Singer moved", [&] {
        // An absent beforeSingerId is passed on as 0, which is no singer's id, because addSinger
        // answers 0 for a refusal.
        int32_t before = optionalIntParameter(call.parameters, "beforeSingerId", 0);
        return call.state.moveSingerBefore(integer(call, "singerId"), before);
    });
}

void enqueueOperation(OperationCall& call) {
    idInTransaction(call, "queueId", "Song queued", "Song was not queued", [&] {
        std::string singer = requireTextParameter(call.parameters, "singer");
        // This adds two records, a singer and a queue entry. The one transaction around both makes
        // them a single undo step.
        return enqueueForNewSinger(call.state, integer(call, "songId"), std::move(singer));
    });
}

void enqueueForSingerOperation(OperationCall& call) {
    idInTransaction(call, "queueId", "Song queued", "Song was not queued", [&] {
        int32_t singerId = integer(call, "singerId");
        // The singer must exist already, so unlike enqueue a refusal here leaves no new singer to
        // withdraw.
        return call.state.enqueueForSinger(integer(call, "songId"), singerId);
    });
}

void removeQueuedEntryOperation(OperationCall& call) {
    changedInTransaction(call, "Queue entry removed",
                         [&] { return call.state.removeQueuedEntry(integer(call, "queueEntryId")); });
}

void moveQueuedEntryOperation(OperationCall& call) {
    changedInTransaction(call, "Queue entry moved", [&] {
        // Handed on as read, zero and large values included; no range is applied at this level.
        int32_t direction = integer(call, "direction");
        return call.state.moveQueuedEntry(integer(call, "queueEntryId"), direction);
    });
}

void moveQueuedEntryToTopOperation(OperationCall& call) {
    changedInTransaction(call, "Queue entry moved",
                         [&] { return call.state.moveQueuedEntryToTop(integer(call, "queueEntryId")); });
}

void moveQueuedEntryToSingerBeforeOperation(OperationCall& call) {
    changedInTransaction(call, "Queue entry reassigned", [&] {
        int32_t before = optionalIntParameter(call.parameters, "beforeQueueEntryId", 0);
        int32_t singerId = integer(call, "singerId");
        // The order is entry, singer, then the entry to go before. All three are plain integers,
        // so a swap would compile and move the wrong entry.
        return call.state.moveQueuedEntryToSingerBefore(integer(call, "queueEntryId"), singerId, before);
    });
}

// This body and the rotation and playback ones after it open no transaction. They add no undo step
// of their own, and they still run while a transaction from operator_history_begin is open, when
// the singer and queue edits above are refused.
void activateQueuedEntryOperation(OperationCall& call) {
    bool changed = call.state.activateQueuedEntry(integer(call, "queueEntryId"));
    makeChangedResult(call.result, changed, "Queue entry activated");
}

void advanceOperation(OperationCall& call) {
    makeChangedResult(call.result, call.state.advanceToNextQueued(), "Advanced rotation");
}

void advanceForSingerOperation(OperationCall& call) {
    makeChangedResult(call.result, call.state.advanceForSinger(integer(call, "singerId")), "Advanced singer");
}

void previousOperation(OperationCall& call) {
    makeChangedResult(call.result, call.state.previous(), "Restored previous item");
}

void restoreCurrentOperation(OperationCall& call) {
    int32_t singerId = integer(call, "singerId");
    // The song comes first and the singer second, although the singer is read first.
    bool changed = call.state.restoreCurrent(integer(call, "songId"), singerId);
    makeChangedResult(call.result, changed, "Current restored");
}

void clearCurrentOperation(OperationCall& call) {
    call.state.clearCurrent();
    // Reported as changed even when nothing was current, since no answer is tested. Clearing the
    // queue, pausing, stopping, setting the volume and resetting the event do the same.
    makeChangedResult(call.result, true, "Current cleared");
}

void clearQueueOperation(OperationCall& call) {
    call.state.clearQueue();
    makeChangedResult(call.result, true, "Queue cleared");
}

// Unlike pause and stop, starting can be refused by the state, so its answer is passed on.
void playOperation(OperationCall& call) { makeChangedResult(call.result, call.state.play(), "Playback started"); }

void pauseOperation(OperationCall& call) {
    call.state.pause();
    makeChangedResult(call.result, true, "Playback paused");
}

void stopOperation(OperationCall& call) {
    call.state.stop();
    makeChangedResult(call.result, true, "Playback stopped");
}

void setMusicVolumeOperation(OperationCall& call) {
    // The number is handed on as read, without a range check at this level.
    call.state.setMusicVolume(requireNumberParameter(call.parameters, "value"));
    makeChangedResult(call.result, true, "Music volume set");
}

void performanceProbeOperation(OperationCall& call) {
    PerformanceProbeSettings settings;
    settings.diagnosticsDirectory = optionalPathParameter(call.parameters, "diagnosticsDirectory");
    settings.targetDirectory = optionalPathParameter(call.parameters, "targetDirectory");
    settings.writeBytes = optionalUnsignedParameter(call.parameters, "writeBytes", kProbeDefaultWriteBytes);
    settings.blockBytes = optionalUnsignedParameter(call.parameters, "blockBytes", kProbeDefaultBlockBytes);
    settings.skipWriteTest = optionalBoolParameter(call.parameters, "skipWriteTest", false);
    // Runs on the calling thread and returns when the probe ends; the stop token is the caller's
    // means to ask for an earlier end.
    PerformanceProbeOutcome outcome = runPerformanceProbe(settings, call.stop);
    OperationResult& result = call.result;
    // The probe picks its own status code, message and JSON, so the result is filled field by
    // field instead of through the make helpers.
    result.statusCode = outcome.statusCode;
    result.status = outcome.ok ? "ok" : "error";
    result.message = outcome.message;
    result.fields.emplace("message", outcome.message);
    // The field exists only when the probe gives a path; readers must expect it to be absent, not
    // empty.
    if (outcome.exportedPath) result.fields.emplace("exportedPath", outcome.exportedPath->string());
    result.json = std::move(outcome.json);
}

void resetEventOperation(OperationCall& call) {
    resetEvent(call.state);
    // Drops the steps recorded before the reset, so an undo cannot bring the old event back. The
    // test is needed because this operation also runs without a history.
    if (call.history != nullptr) call.history->clear();
    makeChangedResult(call.result, true, "Event reset");
}

void restoreHistoryEntryOperation(OperationCall& call) {
    // All four parameters are read before the song is looked up, so a bad one is reported even
    // when the song is unknown.
    double playedAt = requireNumberParameter(call.parameters, "playedAt");
    std::string singer = requireTextParameter(call.parameters, "singer");
    int32_t singerId = integer(call, "singerId");
    int32_t songId = integer(call, "songId");
    const Song* song = call.state.findSongById(songId);
    // The null test must stay first: for an unknown song it stops the evaluation before the
    // dereference, appends nothing and leaves the answer at false.
    bool changed = song != nullptr && appendRestoredHistory(call.state, *song, singerId, std::move(singer), playedAt);
    makeChangedResult(call.result, changed, "History restored");
}

// Works on the play history kept in the state, not on the OperatorHistory, so it needs no history
// pointer.
void replayHistoryEntryOperation(OperationCall& call) {
    int32_t singerId = integer(call, "singerId");
    bool changed = replayHistoryEntry(call.state, integer(call, "historyEntryId"), singerId);
    makeChangedResult(call.result, changed, "History replayed");
}

// This body and the five after it use call.history without a null test. They rely on the
// needsHistory flag in their table rows, which makes runOperation refuse them first; a new body
// that does the same needs that flag set. The transaction opened here stays open after the call,
// until a later commit or cancel.
void historyBeginOperation(OperationCall& call) {
    makeChangedResult(call.result, call.history->beginTransaction(call.state), "Operator transaction opened");
}

void historyCommitOperation(OperationCall& call) {
    makeChangedResult(call.result, call.history->commitTransaction(call.state), "Operator transaction committed");
}

void historyCancelOperation(OperationCall& call) {
    call.history->cancelTransaction();
    makeChangedResult(call.result, true, "Operator transaction cancelled");
}

void historyUndoOperation(OperationCall& call) {
    makeChangedResult(call.result, call.history->undo(call.state), "Undo applied");
}

void historyRedoOperation(OperationCall& call) {
    makeChangedResult(call.result, call.history->redo(call.state), "Redo applied");
}

void historyClearOperation(OperationCall& call) {
    call.history->clear();
    makeChangedResult(call.result, true, "Operator history cleared");
}

const std::unordered_map<std::string_view, OperationRow>& operationTable() {
    // Built once on first use, and the language makes that first use thread-safe. The keys are
    // views, which works because string literals live as long as the program; a key made from a
    // temporary string would dangle.
    static const std::unordered_map<std::string_view, OperationRow> table = {
        {"add_song", {addSongOperation, false}},
        {"scan_folder", {scanFolderOperation, false}},
        {"replace_library_from_folder", {replaceLibraryFromFolderOperation, false}},
        {"search", {searchOperation, false}},
        {"add_singer", {addSingerOperation, false}},
        {"update_singer", {updateSingerOperation, false}},
        {"delete_singer", {deleteSingerOperation, false}},
        {"move_singer_before", {moveSingerBeforeOperation, false}},
        {"enqueue", {enqueueOperation, false}},
        {"enqueue_for_singer", {enqueueForSingerOperation, false}},
        {"remove_queued_entry", {removeQueuedEntryOperation, false}},
        {"move_queued_entry", {moveQueuedEntryOperation, false}},
        {"move_queued_entry_to_top", {moveQueuedEntryToTopOperation, false}},
        {"move_queued_entry_to_singer_before", {moveQueuedEntryToSingerBeforeOperation, false}},
        {"activate_queued_entry", {activateQueuedEntryOperation, false}},
        {"advance", {advanceOperation, false}},
        {"advance_for_singer", {advanceForSingerOperation, false}},
        {"previous", {previousOperation, false}},
        {"restore_current", {restoreCurrentOperation, false}},
        {"clear_current", {clearCurrentOperation, false}},
        {"clear_queue", {clearQueueOperation, false}},
        {"play", {playOperation, false}},
        {"pause", {pauseOperation, false}},
        {"stop", {stopOperation, false}},
        {"set_music_volume", {setMusicVolumeOperation, false}},
        {"performance_probe", {performanceProbeOperation, false}},
        {"reset_event", {resetEventOperation, false}},
        {"restore_history_entry", {restoreHistoryEntryOperation, false}},
        {"replay_history_entry", {replayHistoryEntryOperation, false}},
        {"operator_history_begin", {historyBeginOperation, true}},
        {"operator_history_commit", {historyCommitOperation, true}},
        {"operator_history_cancel", {historyCancelOperation, true}},
        {"operator_history_undo", {historyUndoOperation, true}},
        {"operator_history_redo", {historyRedoOperation, true}},
        {"operator_history_clear", {historyClearOperation, true}},
    };
    return table;
}

// The sizes of the name and of every key and value; target 31 on refusal.
bool admitOperationRequest(const OperationRequest& request) {
    if (!admitOperationName(request.operation, kOperationNameLimit)) return false;
    // Stops at the first refusal, so later parameters are not examined once one has failed.
    for (const auto& [key, value] : request.parameters) {
        if (key.empty()) {
            // An empty key is refused with a record of its own. An empty value gets no such test
            // here and goes to the common check below.
            recordBoundaryRejection(BoundaryTarget::CommandText, 2, 0, 0, 1, 0);
            return false;
        }
        if (!admitOperationName(key, kOperationNameLimit)) return false;
        // Values go through the same check as names, only under a different size limit.
        if (!admitOperationName(value, kParameterTextLimit)) return false;
    }
    return true;
}

void runOperation(OperationCall& call, const std::string& name) {
    // These two names are answered ahead of the table and have no row in it.
    if (name == "state") return stateOperation(call);
    if (name == "operations") return operationsOperation(call);
    const auto& table = operationTable();
    auto row = table.find(name);
    // The end test must come first, since the row is read only after it. A history operation
    // without a history gets the same 404 as an unknown name, so to that caller it does not exist.
    if (row == table.end() || (row->second.needsHistory && call.history == nullptr)) {
        // The name can be quoted whole because admitOperationRequest has already bounded its
        // length.
        makeErrorResult(call.result, 404, "Unknown operation: " + name);
        return;
    }
    row->second.body(call);
}

}  // namespace

const std::vector<std::string>& listCoreOperations() {
    // Wider than operationTable: names such as filler_play and app_show_window have no row there,
    // and runOperation answers them with 404. The two lists are kept by hand, so a row added to
    // the table is not listed until its name is added here.
    static const std::vector<std::string> names = {
        "state", "operations", "add_song", "scan_folder", "replace_library_from_folder", "search",
        "add_singer", "update_singer", "delete_singer", "move_singer_before", "enqueue", "enqueue_for_singer",
        "remove_queued_entry", "move_queued_entry", "move_queued_entry_to_top",
        "move_queued_entry_to_singer_before", "activate_queued_entry", "advance", "advance_for_singer",
        "previous", "reset_event", "restore_current", "restore_history_entry", "replay_history_entry",
        "clear_current", "clear_queue", "play", "pause", "stop", "set_music_volume", "filler_state",
        "filler_set_mode", "filler_set_shuffle", "filler_set_volume", "filler_set_playlist", "filler_add_track",
        "filler_remove_track", "filler_move_track", "filler_previous_track", "filler_next_track", "filler_play",
        "filler_pause", "filler_toggle", "media_set_folder", "media_rebuild_library", "app_status_message",
        "app_show_window", "app_hide_window", "app_focus_window", "app_open_settings", "app_open_library",
        "app_open_diagnostics", "performance_probe", "app_audience_show", "app_audience_toggle_fullscreen",
        "app_audience_next_display", "operator_history_begin", "operator_history_commit",
        "operator_history_cancel", "operator_history_undo", "operator_history_redo", "operator_history_clear",
    };
    return names;
}

int32_t enqueueForNewSinger(LibraryState& state, int32_t songId, std::string singerName) {
    // Refusals that can be foreseen are settled before anything changes: an unknown song, a full
    // singer list or queue, or a used-up id counter returns 0 with no singer added.
    if (state.findSongById(songId) == nullptr || state.singers.size() >= kSingerLimit ||
        state.queue.size() >= kQueueLimit || !idUsable(state.nextSingerId) || !idUsable(state.nextQueueEntryId))
        return 0;
    int32_t singerId = state.addSinger(std::move(singerName));
    if (singerId == 0) return 0;
    // Undoes addSinger after a failed enqueue. The singer is removed only while it is still the
    // last one, and the counter goes back to its id: after a failed attempt with id 12, the next
    // singer gets 12 again.
    auto withdrawSinger = [&] {
        if (!state.singers.empty() && state.singers.back().id == singerId) state.singers.pop_back();
        state.nextSingerId = singerId;
    };
    int32_t entryId = 0;
    try {
        entryId = state.enqueueForSinger(songId, singerId);
    } catch (...) {
        // Done here and not left to the transaction, because this function also runs without a
        // history, where nothing else would take the singer back.
        withdrawSinger();
        throw;
    }
    // An enqueue refused without an exception needs the same withdrawal, so the caller gets either
    // both records or neither.
    if (entryId == 0) withdrawSinger();
    return entryId;
}

OperationResult& dispatchCoreOperation(OperationResult& result, LibraryState& state, OperatorHistory* history,
                                       const OperationRequest& request, std::stop_token stop) {
    try {
        // Comes before any body runs, so a refused request leaves the state untouched.
        if (!admitOperationRequest(request)) return makeErrorResult(result, 400, "Invalid command bytes or size");
        OperationCall call{result, state, history, request.parameters, std::move(stop)};
        runOperation(call, request.operation);
    } catch (const std::exception& error) {
        // The body may have filled part of the result before it threw. Starting from an empty one
        // keeps its fields out of the error answer.
        result = OperationResult{};
        try {
            // Exceptions of the standard family are answered as 400 with their own text, so what a
            // parameter helper or the folder scan throws reaches the caller in words.
            makeErrorResult(result, 400, error.what());
        } catch (...) {
            // Building the error answer can itself throw, for example when memory runs out. The
            // half-made result is dropped, and only a code and one short word are set.
            result = OperationResult{};
            result.statusCode = 500;
            result.status = "error";
        }
    } catch (...) {
        result = OperationResult{};
        try {
            // An exception outside the standard family has no text to quote, so it gets a fixed
            // message and 500.
            makeErrorResult(result, 500, "Operation failed");
        } catch (...) {
            result.statusCode = 500;
            result.status = "error";
        }
    }
    return result;
}

OperationResult& runCoreOperation(OperationResult& result, LibraryState& state, OperatorHistory* history,
                                  const OperationRequest& request, std::stop_token stop) {
    BoundaryRejectionReport report;
    {
        // The inner block ends the collecting scope before the report is read, so the copy and the
        // rendering below work on a finished report.
        BoundaryRejectionScope scope(report);
        dispatchCoreOperation(result, state, history, request, std::move(stop));
    }
    result.diagnostics = report;
    if (report.rejected != 0) {
        std::string rendering = formatBoundaryRejections(report);
        // Puts the report in front of the closing brace: {"status":"ok"} becomes
        // {"status":"ok","primitiveDiagnostics":...}. The leading comma relies on the object
        // having at least one member. Without JSON, or with text that does not end in a brace, the
        // report appears in the fields alone.
        if (!result.json.empty() && result.json.back() == '}')
            result.json.insert(result.json.size() - 1, ",\"primitiveDiagnostics\":" + rendering);
        // The text is moved only here, after the insertion above has copied it.
        result.fields.emplace("primitiveDiagnostics", std::move(rendering));
    }
    return result;
}

}  // namespace zarn::core
