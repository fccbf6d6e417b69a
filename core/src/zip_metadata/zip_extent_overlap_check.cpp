// No two members of an archive may share bytes of the file.
#include <algorithm>
#include <vector>

#include "boundary/view_check.h"
#include "zip_metadata/zip_messages.h"

using namespace zarn::core;
using namespace zarn::core::zip;

extern "C" RuzazidZipText zarn_lib_zip_extent_overlap_check(const RuzazidZipExtent* extents,
                                                            uint64_t count) noexcept {
    // count is bounded before it is multiplied into a byte size.
    if (count < 1 || count > kEntryLimit || !slotWellFormed(extents) ||
        !viewWellFormed(extents, count * sizeof(RuzazidZipExtent)))
        return zipText(message::kAbiRange);
    try {
        // Sorting a copy leaves the caller's array in its own order.
        std::vector<RuzazidZipExtent> sorted(extents, extents + count);
        std::sort(sorted.begin(), sorted.end(), [](const RuzazidZipExtent& a, const RuzazidZipExtent& b) {
            return a.start != b.start ? a.start < b.start : a.end < b.end;
        });
        // Extents are half open, so [0,100) and [100,250) pass while [0,100) and [99,250) do not.
        // After sorting, comparing neighbours is enough as long as no end lies before its start.
        for (size_t i = 1; i < sorted.size(); ++i)
            if (sorted[i].start < sorted[i - 1].end) return zipText(message::kOverlappingMembers);
        return kZipSuccess;
    } catch (...) {
        return zipText(message::kInternalFault);
    }
}
