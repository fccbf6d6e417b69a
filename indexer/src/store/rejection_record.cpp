/*
 * Keeps one record per thread, created zeroed on first use.
 */
#include "store/rejection_record.h"

namespace zarn::indexer {

IndexRejectionRecord& threadRejectionRecord() noexcept {
    thread_local IndexRejectionRecord record;
    return record;
}

}  // namespace zarn::indexer
