#include "chapters/chapter_order.h"

#include "structured/record_order.h"

namespace tagsmith::chapters {

void orderByStartTime(std::vector<structured::Value>& records) { structured::orderByUnsignedMember(records, "startTime"); }

std::vector<structured::Value> collectElementIds(const std::vector<structured::Value>& records) {
    std::vector<structured::Value> ids;
    ids.reserve(records.size());
    for (const auto& record : records) {
        const auto* id = structured::findMember(record, "elementId");
        ids.push_back(id ? *id : structured::Value());
    }
    return ids;
}

}  // namespace tagsmith::chapters
