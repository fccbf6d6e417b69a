/*
 * Compares two values by walking both trees together, stopping at the first difference. Integers
 * are set apart first because one number can be stored as signed or unsigned; after that the
 * stored types must match. Arrays and objects come back to sameValue for their members, so the
 * recursion goes as deep as the nesting.
 */
#include "structured/value_equality.h"

#include <string_view>
#include <unordered_map>

namespace tagsmith::structured {

namespace {

// Up to this many members each name is looked up linearly; above it a hash index avoids work that
// grows with the square of the size.
constexpr size_t kIndexedObjectSize = 16;

bool isInteger(const Value& v) { return v.is_number_integer() || v.is_number_unsigned(); }

bool sameInteger(const Value& left, const Value& right) {
    if (left.is_number_unsigned() && right.is_number_unsigned())
        return left.get<uint64_t>() == right.get<uint64_t>();
    if (left.is_number_unsigned() || right.is_number_unsigned()) {
        const Value& u = left.is_number_unsigned() ? left : right;
        const Value& s = left.is_number_unsigned() ? right : left;
        int64_t signedValue = s.get<int64_t>();
        // Without the sign test, -1 would turn into 18446744073709551615 and equal that unsigned
        // number.
        return signedValue >= 0 && static_cast<uint64_t>(signedValue) == u.get<uint64_t>();
    }
    return left.get<int64_t>() == right.get<int64_t>();
}

bool sameObject(const Value& left, const Value& right) {
    const auto& a = left.get_ref<const ObjectMembers&>();
    const auto& b = right.get_ref<const ObjectMembers&>();
    // Equal sizes make it enough to look up a's names in b, provided names are unique within each
    // object.
    if (a.size() != b.size()) return false;
    if (a.size() <= kIndexedObjectSize) {
        for (const auto& [name, value] : a) {
            auto found = b.find(name);
            if (found == b.end() || !sameValue(value, found->second)) return false;
        }
        return true;
    }
    // The keys are views of b's own names and the pointers lead to its values, so b must not
    // change while the index is in use.
    std::unordered_map<std::string_view, const Value*> byName;
    byName.reserve(b.size() * 2);
    for (const auto& [name, value] : b) byName.emplace(name, &value);
    for (const auto& [name, value] : a) {
        auto found = byName.find(name);
        if (found == byName.end() || !sameValue(value, *found->second)) return false;
    }
    return true;
}

}  // namespace

bool sameValue(const Value& left, const Value& right) {
    // 5 stored signed equals 5 stored unsigned, but neither equals 5.0.
    if (isInteger(left) || isInteger(right)) return isInteger(left) && isInteger(right) && sameInteger(left, right);
    if (left.type() != right.type()) return false;
    switch (left.type()) {
    case Value::value_t::null: return true;
    case Value::value_t::boolean: return left.get<bool>() == right.get<bool>();
    case Value::value_t::number_float: return left.get<double>() == right.get<double>();
    case Value::value_t::string:
        return left.get_ref<const std::string&>() == right.get_ref<const std::string&>();
    case Value::value_t::array: {
        const auto& a = left.get_ref<const Value::array_t&>();
        const auto& b = right.get_ref<const Value::array_t&>();
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!sameValue(a[i], b[i])) return false;
        }
        return true;
    }
    case Value::value_t::object: return sameObject(left, right);
    default: return false;
    }
}

}  // namespace tagsmith::structured
