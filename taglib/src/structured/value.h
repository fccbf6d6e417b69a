// The value model of every structured document: JSON values whose objects
// keep insertion order, with integers and doubles kept apart.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <utility>

namespace tagsmith::structured {

using Value = nlohmann::ordered_json;
using ObjectMembers = Value::object_t;
using MemberList = std::vector<std::pair<const std::string, Value>>;

// Appends without looking for an existing member of that name: the readers
// check duplicates themselves, and the map's own insert is linear per call.
inline void appendMember(Value& object, std::string name, Value value) {
    auto& members = static_cast<MemberList&>(object.get_ref<ObjectMembers&>());
    members.emplace_back(std::move(name), std::move(value));
}

// The member of an object, or null when it has none (or is no object).
inline const Value* findMember(const Value& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

inline bool isScalar(const Value& value) { return !value.is_structured(); }

}  // namespace tagsmith::structured
