/*
 * Walks a rotation held as linked records and lists its ids in turn order. Link 0 is the head with
 * id 0, the other links follow by ascending id, and a next of 0 ends the chain. orderRotation
 * supplies the buffers and calls zarn_lib_rotation_order, which checks the buffers, the links and
 * the whole chain before it writes the order. orderRotation then replays that order against the
 * links. Refused links give no value and a recorded rejection, while an order that contradicts
 * them throws.
 */
#include "state/rotation_order.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "boundary/boundary_rejection.h"
#include "boundary/view_check.h"

namespace zarn::core {
namespace {

constexpr uint64_t kLinkLimit = 100002;

// Index of the link with that id among links 1..count-1, or -1.
int64_t findLink(const zarn_rotation_link* links, uint64_t count, int32_t id) noexcept {
    // Starting at link 1 keeps the head from being found. The count must be at least 1, or begin
    // would lie past end.
    const zarn_rotation_link* begin = links + 1;
    const zarn_rotation_link* end = links + count;
    const zarn_rotation_link* it =
        std::lower_bound(begin, end, id, [](const zarn_rotation_link& link, int32_t key) { return link.id < key; });
    // lower_bound stops at the first id not below the key, which may be a larger one.
    if (it == end || it->id != id) return -1;
    return it - links;
}

// Finds links by id. Rotation ids are handed out in sequence, so they
// usually sit close together: then a flat table indexed by id answers in
// one load. Scattered ids (or no memory for the table) search the sorted
// links instead.
class LinkFinder {
public:
    // The links must be sorted by ascending id.
    LinkFinder(const zarn_rotation_link* links, uint64_t count) noexcept : links_(links), count_(count) {
        const int32_t largest = count > 1 ? links[count - 1].id : 0;
        // Ties the table size to the number of links: 10 links allow ids up to 4 * 10 + 1024 =
        // 1064. Without this, one id near the int32_t maximum would ask for about 8 GiB.
        if (largest < 1 || static_cast<uint64_t>(largest) > 4 * count + 1024) return;
        try {
            at_.assign(static_cast<size_t>(largest) + 1, -1);
        } catch (...) {
            // An empty table tells find to search the links instead.
            at_.clear();
            return;
        }
        // Ids are used as indexes here, so they must be positive; ids that no link has keep their
        // -1.
        for (uint64_t i = 1; i < count; ++i) at_[static_cast<size_t>(links[i].id)] = static_cast<int32_t>(i);
    }

    int64_t find(int32_t id) const noexcept {
        if (at_.empty()) return findLink(links_, count_, id);
        if (id < 1 || static_cast<size_t>(id) >= at_.size()) return -1;
        return at_[static_cast<size_t>(id)];
    }

private:
    // Borrowed, not copied: the links must outlive the finder.
    const zarn_rotation_link* links_;
    uint64_t count_;
    std::vector<int32_t> at_;
};

}  // namespace

std::optional<std::vector<int32_t>> orderRotation(const std::vector<zarn_rotation_link>& links) {
    const uint64_t n = links.size();
    // Refusing an empty list also keeps n - 1 below from wrapping.
    if (n == 0 || n > kLinkLimit) {
        recordBoundaryRejection(BoundaryTarget::RotationOrder, ZARN_REASON_COUNT_LIMIT, 0, n, kLinkLimit, n);
        return std::nullopt;
    }
    std::vector<int32_t> order(n - 1);
    std::vector<uint8_t> scratch(n, 0);
    AdmissionResult result =
        zarn_lib_rotation_order(links.data(), n, order.data(), order.size(), scratch.data(), scratch.size());
    if (result.reason != ZARN_REASON_ACCEPTED) {
        recordBoundaryRejection(BoundaryTarget::RotationOrder, result.reason, result.offset, n, result.expected,
                                result.actual);
        return std::nullopt;
    }
    // The links are sorted by id, so each written id can be found again.
    std::vector<bool> seen(n, false);
    const LinkFinder finder(links.data(), n);
    int32_t expected = links[0].next;
    for (int32_t id : order) {
        // Each id must be the next of the link before it. For links 0 to 2, 1 to 0 and 2 to 1 the
        // order is 2, 1, and expected runs 2, 1, 0.
        int64_t at = id > 0 && id == expected ? finder.find(id) : -1;
        if (at < 0 || seen[static_cast<size_t>(at)]) throw std::runtime_error("Rotation order output is invalid");
        seen[static_cast<size_t>(at)] = true;
        expected = links[static_cast<size_t>(at)].next;
    }
    // A chain that has not come back to 0 means the order stopped too early.
    if (expected != 0) throw std::runtime_error("Rotation order tail is invalid");
    return order;
}

}  // namespace zarn::core

using namespace zarn::core;

extern "C" AdmissionResult zarn_lib_rotation_order(const zarn_rotation_link* links, uint64_t count, int32_t* order,
                                                   uint64_t orderCapacity, uint8_t* scratch,
                                                   uint64_t scratchBytes) noexcept {
    if (count < 1 || count > kLinkLimit) return refused(ZARN_REASON_COUNT_LIMIT, 0, kLinkLimit, count);
    if (orderCapacity < count - 1 || scratchBytes < count)
        return refused(ZARN_REASON_OUTPUT_TOO_SMALL, 0, count, scratchBytes);
    const uint64_t linkBytes = count * sizeof(zarn_rotation_link);
    const uint64_t orderBytes = orderCapacity * sizeof(int32_t);
    // A wrapped orderBytes is well defined for unsigned values and goes unused, as this refusal
    // comes before its first use.
    if (orderCapacity > UINT64_MAX / sizeof(int32_t)) return refused(ZARN_REASON_INVALID_VIEW);
    if (links == nullptr || !viewWellFormed(links, linkBytes) || reinterpret_cast<uintptr_t>(links) % 4 != 0)
        return refused(ZARN_REASON_INVALID_VIEW, 0, 0, linkBytes);
    if (orderCapacity > 0 &&
        (order == nullptr || !viewWellFormed(order, orderBytes) || reinterpret_cast<uintptr_t>(order) % 4 != 0))
        return refused(ZARN_REASON_INVALID_VIEW, 0, 0, orderBytes);
    if (scratch == nullptr || !viewWellFormed(scratch, scratchBytes))
        return refused(ZARN_REASON_INVALID_VIEW, 0, 0, scratchBytes);
    if (viewsOverlap(links, linkBytes, order, orderBytes) || viewsOverlap(links, linkBytes, scratch, scratchBytes) ||
        viewsOverlap(order, orderBytes, scratch, scratchBytes))
        return refused(ZARN_REASON_INVALID_VIEW);

    if (links[0].id != 0) return refused(ZARN_REASON_INVALID_CONTENT, 0);
    // Ids that rise strictly from 0 are positive and unique after the head, which LinkFinder needs
    // for both its table and its search.
    for (uint64_t i = 0; i < count; ++i) {
        if (links[i].next < 0) return refused(ZARN_REASON_INVALID_CONTENT, i);
        if (i > 0 && links[i].id <= links[i - 1].id) return refused(ZARN_REASON_INVALID_CONTENT, i);
    }
    std::fill(scratch, scratch + count, uint8_t{0});
    const LinkFinder finder(links, count);
    uint64_t walked = 0;
    for (int32_t id = links[0].next; id != 0;) {
        int64_t at = finder.find(id);
        // A link met twice means a cycle, and without the mark this loop would not end. The offset
        // reported is the number of links walked so far.
        if (at < 0 || scratch[at] != 0) return refused(ZARN_REASON_INVALID_CONTENT, walked);
        scratch[at] = 1;
        ++walked;
        id = links[at].next;
    }
    // No link was met twice, so a full count proves that each link after the head is on the chain.
    // With 4 links and a chain of 2, walked is 2 instead of 3.
    if (walked != count - 1) return refused(ZARN_REASON_INVALID_CONTENT, walked, count - 1, walked);
    // The chain is sound: walk it again to write the order.
    uint64_t written = 0;
    // The first walk found each of these ids, so find cannot return -1 here, and count - 1 ids fit
    // the checked capacity.
    for (int32_t id = links[0].next; id != 0; id = links[finder.find(id)].next) order[written++] = id;
    return admitted();
}
