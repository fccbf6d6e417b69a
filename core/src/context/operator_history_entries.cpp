// C entries of the operator history: transactions, undo and redo.
#include "context/core_context.h"
#include "context/entry_guard.h"
#include "zarn/history.h"

using namespace zarn::core;

extern "C" {

// The 0 given to lockedEntry as its fallback equals the answer for a refused begin, so a caller
// sees the two cases as one.
int zarn_core_begin_operator_transaction(zarn_core* core) noexcept {
    return lockedEntry(core, 0,
                       [](zarn_core& c) { return c.operatorHistory->beginTransaction(c.library) ? 1 : 0; });
}

// Tells three outcomes apart. 1 means commitTransaction succeeded, 0 means it returned false and
// the transaction is now closed, and -1 means no transaction was open, the failed commit left it
// open, or lockedEntry used its fallback.
int zarn_core_commit_operator_transaction(zarn_core* core) noexcept {
    return lockedEntry(core, -1, [](zarn_core& c) {
        OperatorHistory& history = *c.operatorHistory;
        if (!history.transactionOpen()) return -1;
        if (history.commitTransaction(c.library)) return 1;
        // The open state is asked again after the failed commit, because that call may have closed
        // the transaction. Both questions and the commit must stay inside one lambda so that they
        // describe the same transaction under one lock.
        return history.transactionOpen() ? -1 : 0;
    });
}

void zarn_core_cancel_operator_transaction(zarn_core* core) noexcept {
    lockedAction(core, [](zarn_core& c) { c.operatorHistory->cancelTransaction(); });
}

int zarn_core_operator_transaction_open(zarn_core* core) noexcept {
    return lockedEntry(core, 0, [](zarn_core& c) { return c.operatorHistory->transactionOpen() ? 1 : 0; });
}

int zarn_core_undo(zarn_core* core) noexcept {
    return lockedEntry(core, 0, [](zarn_core& c) { return c.operatorHistory->undo(c.library) ? 1 : 0; });
}

int zarn_core_redo(zarn_core* core) noexcept {
    return lockedEntry(core, 0, [](zarn_core& c) { return c.operatorHistory->redo(c.library) ? 1 : 0; });
}

int zarn_core_undo_count(zarn_core* core) noexcept {
    return lockedEntry(core, 0, [](zarn_core& c) { return static_cast<int>(c.operatorHistory->undoCount()); });
}

int zarn_core_redo_count(zarn_core* core) noexcept {
    return lockedEntry(core, 0, [](zarn_core& c) { return static_cast<int>(c.operatorHistory->redoCount()); });
}

void zarn_core_clear_operator_history(zarn_core* core) noexcept {
    lockedAction(core, [](zarn_core& c) { c.operatorHistory->clear(); });
}

}  // extern "C"
