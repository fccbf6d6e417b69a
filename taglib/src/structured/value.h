// The value model of every structured document: JSON values whose objects
// keep insertion order, with integers and doubles kept apart.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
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

// A whole number written without fraction or exponent that is not negative.
inline std::optional<uint64_t> unsignedInteger(const Value& value) {
    if (value.is_number_unsigned()) return value.get<uint64_t>();
    if (value.is_number_integer() && value.get<int64_t>() >= 0) return static_cast<uint64_t>(value.get<int64_t>());
    return std::nullopt;
}

inline bool isScalar(const Value& value) { return !value.is_structured(); }

}  // namespace tagsmith::structured
