// C entries of the index generation import.
#include <algorithm>
#include <cstring>

#include "context/core_context.h"
#include "context/core_thread_state.h"
#include "context/entry_guard.h"
#include "index_import/index_generation_import.h"
#include "zarn/library.h"

using namespace zarn::core;

namespace {

void fillOutcome(const IndexImportOutcome& result, zarn_index_import_outcome* outcome) noexcept {
    // A null outcome is allowed; the two shorter import entries pass one.
    if (outcome == nullptr) return;
    outcome->succeeded = result.succeeded ? 1 : 0;
    outcome->song_count = result.songCount;
    // Leaves room for the terminator, cutting a longer message. An array of 8 bytes would hold
    // "cancelled" as "cancell".
    size_t length = std::min(result.message.size(), sizeof(outcome->message) - 1);
    std::memcpy(outcome->message, result.message.data(), length);
    outcome->message[length] = '\0';
}

}  // namespace

extern "C" {

uint32_t zarn_core_import_index_generation_outcome(zarn_core* core, const char* directory,
                                                   int (*keep_going)(void* user), void* user,
                                                   zarn_index_import_outcome* outcome) noexcept {
    // Written before the checks, so the caller's struct holds a defined failure even when a null
    // argument ends the call.
    fillOutcome(IndexImportOutcome{false, 0, ""}, outcome);
    if (core == nullptr || directory == nullptr) return 0;
    try {
        ImportKeepGoing keepGoing;
        // Wrapped only when given; otherwise the import receives an empty function object.
        if (keep_going != nullptr) keepGoing = [=] { return keep_going(user) != 0; };
        // No lock is taken here, unlike in the entries built on lockedEntry.
        IndexImportOutcome result = importIndexGeneration(*core, directory, keepGoing);
        fillOutcome(result, outcome);
        // 0 means either failure or a successful import without songs; `succeeded` in the outcome
        // tells them apart.
        return result.succeeded ? result.songCount : 0;
    } catch (...) {
        fillOutcome(IndexImportOutcome{false, 0, "index generation import failed"}, outcome);
        return 0;
    }
}

uint32_t zarn_core_import_index_generation_cancellable(zarn_core* core, const char* directory,
                                                       int (*keep_going)(void* user), void* user) noexcept {
    return zarn_core_import_index_generation_outcome(core, directory, keep_going, user, nullptr);
}

uint32_t zarn_core_import_index_generation(zarn_core* core, const char* directory) noexcept {
    return zarn_core_import_index_generation_outcome(core, directory, nullptr, nullptr, nullptr);
}

const char* zarn_core_import_rejections_json(zarn_core* core) noexcept {
    if (core == nullptr) return "{}";
    // The formatted report is a temporary, so returnText must copy it before this statement ends.
    return lockedEntry(core, "{}", [](zarn_core& c) { return returnText(formatBoundaryRejections(c.importRejections)); });
}

}  // extern "C"
