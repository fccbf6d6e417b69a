/*
 * Tests whether more staging bytes fit a budget, recording each refusal.
 */
#include "boundary/boundary_rejection.h"
#include "generation/index_tracks.h"
#include "zarn/admission.h"

namespace zarn::core {

bool admitIndexStagingBytes(uint64_t used, uint64_t add, uint64_t limit) {
    // Subtracting rather than adding keeps a huge `add` from wrapping past the test.
    if (used <= limit && add <= limit - used) return true;
    uint64_t room = used <= limit ? limit - used : 0;
    recordBoundaryRejection(BoundaryTarget::IndexImport, ZARN_REASON_COUNT_LIMIT, 0, add, room, add);
    return false;
}

}  // namespace zarn::core
