/*
 * Sorts records in place by a key read anew from the records at every comparison, so nothing is
 * cached beside them.
 */
#include "structured/record_order.h"

#include <algorithm>

#include "structured/whole_number.h"

namespace tagsmith::structured {

void orderByUnsignedMember(std::vector<Value>& records, std::string_view member) {
    // Negative numbers and doubles count as 0 too, tying with a true 0.
    auto key = [&](const Value& record) -> uint64_t {
        if (!record.is_object()) return 0;
        auto found = record.find(member);
        if (found == record.end()) return 0;
        return wholeNonNegative(*found).value_or(0);
    };
    std::stable_sort(records.begin(), records.end(), [&](const Value& a, const Value& b) { return key(a) < key(b); });
}

}  // namespace tagsmith::structured
