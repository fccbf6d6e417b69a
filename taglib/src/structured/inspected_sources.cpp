/*
 * Walks the records once, keeping the indices met so far in a set, and returns the failure of the
 * first record that breaks a rule; an empty list passes.
 */
#include "structured/inspected_sources.h"
#include "structured/whole_number.h"

#include <string>
#include <unordered_set>

namespace tagsmith::structured {

Status checkInspectedSources(const std::vector<Value>& records, std::string_view badIndex, std::string_view badSource) {
    std::unordered_set<uint64_t> seen;
    for (const auto& record : records) {
        const Value* member = findMember(record, "sourceIndex");
        const auto index = member ? wholeNonNegative(*member) : std::nullopt;
        if (!index || *index > kMaxSourceIndex) return fail(std::string(badIndex));
        const Value* readOnly = findMember(record, "readOnly");
        // insert reports false for an index already in the set, so a second record with index 3
        // fails here.
        if (!seen.insert(*index).second || !readOnly || !readOnly->is_boolean()) return fail(std::string(badSource));
    }
    return Done{};
}

}  // namespace tagsmith::structured
