// The direct operation call on a context and its per-thread parameter batch.
#include <cstring>

#include "context/core_context.h"
#include "context/core_thread_state.h"
#include "context/entry_guard.h"
#include "operations/core_dispatcher.h"
#include "operations/operation_answers.h"
#include "operations/parameter_batch.h"
#include "zarn/operations.h"

using namespace zarn::core;

namespace {

constexpr const char* kBatchRejected = "API parameter batch rejected; clear parameters before retry";
constexpr const char* kNameTooLarge = "API operation name is too large";

bool changesLibrary(const std::string& operation) {
    return operation == "add_song" || operation == "scan_folder" || operation == "replace_library_from_folder";
}

// Assembles the whole result before moving it into the slot, so an exception on the way leaves the
// earlier result in place.
void storeBatchRejection(OperationResult& slot, const BoundaryRejectionReport& report) {
    std::string rendering = formatBoundaryRejections(report);
    OperationResult result;
    result.statusCode = 400;
    result.status = "error";
    result.message = kBatchRejected;
    result.fields.emplace("primitiveDiagnostics", rendering);
    result.diagnostics = report;
    result.json = errorJsonForMessage(kBatchRejected);
    // Inserts before the last character, the closing brace, so the member lands inside the object;
    // this needs a non-empty JSON object with nothing after it.
    result.json.insert(result.json.size() - 1, ",\"primitiveDiagnostics\":" + rendering);
    slot = std::move(result);
}

}  // namespace

extern "C" {

// A null or empty key is ignored without touching the last error. A refused parameter is also
// noted in the thread's rejections, which block execution later.
void zarn_core_set_api_parameter(zarn_core* core, const char* key, const char* value) noexcept {
    if (key == nullptr || key[0] == '\0') return;
    lockedAction(core, [&](zarn_core& c) {
        ContextThreadState& thread = contextThreadState(c);
        if (const char* refusal = addBatchParameter(thread.apiParameters, thread.parameterRejections, key, value))
            c.lastError = refusal;
    });
}

// Both parts must go together: with the rejections left behind, the next execute would still be
// refused.
void zarn_core_clear_api_parameters(zarn_core* core) noexcept {
    lockedAction(core, [](zarn_core& c) {
        ContextThreadState& thread = contextThreadState(c);
        thread.apiParameters.clear();
        thread.parameterRejections = BoundaryRejectionReport{};
    });
}

// Returns 1 only when the operation's status is "ok". A null or empty name returns 0 and leaves
// the previous result and last error as they were.
int zarn_core_api_execute(zarn_core* core, const char* operation) noexcept {
    if (operation == nullptr || operation[0] == '\0') return 0;
    return lockedEntry(core, 0, [&](zarn_core& c) {
        ContextThreadState& thread = contextThreadState(c);
        OperationResult& slot = thread.lastResult;
        // One rejected parameter stops the call, so an operation never runs on part of its batch.
        if (thread.parameterRejections.rejected != 0) {
            c.lastError = kBatchRejected;
            storeBatchRejection(slot, thread.parameterRejections);
            return 0;
        }
        if (operationNameTooLarge(operation)) {
            c.lastError = kNameTooLarge;
            OperationResult result;
            makeErrorResult(result, 400, kNameTooLarge);
            result.fields.clear();
            slot = std::move(result);
            return 0;
        }
        OperationRequest request{operation, thread.apiParameters};
        OperationResult result;
        // Taken before the operation runs, because it serves twice afterwards: to detect a single
        // added song, and as that song's position. With 10 songs before and 11 after, the new one
        // is at position 10.
        const size_t songsBefore = c.library.songs.size();
        runCoreOperation(result, c.library, c.operatorHistory.get(), request);
        slot = std::move(result);
        bool ok = slot.status == "ok";
        if (ok && changesLibrary(request.operation)) {
            // The text and its built flag are taken out before markLibraryReplaced resets the
            // search state, so that an added song can patch the old text instead of forcing a full
            // rebuild.
            SongSearchText text = std::move(c.search.searchText);
            const bool built = c.search.searchTextBuilt;
            markLibraryReplaced(c);
            // The folder operations may change many songs and rebuild everything. An add_song that
            // did not grow the library by exactly one puts no text back here.
            if (request.operation != "add_song")
                buildSearchTextNow(c);
            else if (c.library.songs.size() == songsBefore + 1)
                followSongChange(c, std::move(text), built, songsBefore);
        }
        if (ok)
            c.lastError.clear();
        else
            c.lastError = slot.message;
        return ok ? 1 : 0;
    });
}

int32_t zarn_core_api_status_code(zarn_core* core) noexcept {
    return lockedEntry(core, int32_t{500}, [](zarn_core& c) { return contextThreadState(c).lastResult.statusCode; });
}

const char* zarn_core_api_message(zarn_core* core) noexcept {
    if (core == nullptr) return "Invalid Zarn core";
    return lockedEntry(core, "", [](zarn_core& c) { return returnText(contextThreadState(c).lastResult.message); });
}

const char* zarn_core_api_json(zarn_core* core) noexcept {
    if (core == nullptr) return "{\"status\":\"error\",\"message\":\"Invalid Zarn core\"}";
    return lockedEntry(core, "", [](zarn_core& c) { return returnText(contextThreadState(c).lastResult.json); });
}

}  // extern "C"
