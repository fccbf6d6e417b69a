/*
 * Sorts chapter records by start time and lists their element IDs.
 */
#include "chapters/chapter_order.h"

#include "structured/record_order.h"

namespace tagsmith::chapters {

void order_by_start_time(std::vector<structured::Value>& records) { structured::orderByUnsignedMember(records, "startTime"); }

std::vector<structured::Value> collect_element_ids(const std::vector<structured::Value>& records) {
    std::vector<structured::Value> ids;
    ids.reserve(records.size());
    for (const auto& record : records) {
        const auto* id = structured::findMember(record, "elementId");
        // A missing ID becomes null rather than being skipped, so entry i still belongs to record
        // i.
        ids.push_back(id ? *id : structured::Value());
    }
    return ids;
}

}  // namespace tagsmith::chapters
