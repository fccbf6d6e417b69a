#include "chapters/chapter_order.h"

#include "structured/record_order.h"

namespace tagsmith::chapters {

void orderByStartTime(std::vector<structured::Value>& records) { structured::orderByUnsignedMember(records, "startTime"); }

std::vector<structured::Value> collectElementIds(const std::vector<structured::Value>& records) {
    std::vector<structured::Value> ids;
    ids.reserve(records.size());
    for (const auto& record : records) {
        auto found = record.find("elementId");  // end() for anything but an object
        ids.push_back(found != record.end() ? *found : structured::Value());
    }
    return ids;
}

}  // namespace tagsmith::chapters
