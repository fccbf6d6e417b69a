#include "history/list_delta.h"

#include <algorithm>
#include <stdexcept>

#include "history/id_table.h"
#include "state/rotation_order.h"

namespace zarn::core {
namespace {

// Position of every id of the list; refuses ids below 1 and repeats.
template <typename T>
IdTable positionsOf(const std::vector<T>& list) {
    int32_t largest = 0;
    for (const T& item : list) {
        if (itemId(item) < 1) throw std::invalid_argument(kUniqueIdsMessage);
        largest = std::max(largest, itemId(item));
    }
    IdTable positions(largest, list.size());
    for (size_t i = 0; i < list.size(); ++i)
        if (!positions.set(itemId(list[i]), static_cast<int32_t>(i))) throw std::invalid_argument(kUniqueIdsMessage);
    return positions;
}

// The successor of `key` in the list whose positions are given.
template <typename T>
std::optional<int32_t> successorIn(const std::vector<T>& list, const IdTable& positions, int32_t key) {
    if (key == 0) return list.empty() ? 0 : itemId(list.front());
    int32_t at = positions.get(key);
    if (at == IdTable::kAbsent) return std::nullopt;
    size_t next = static_cast<size_t>(at) + 1;
    return next < list.size() ? itemId(list[next]) : 0;
}

template <typename T>
bool sameIdsInPlace(const std::vector<T>& a, const std::vector<T>& b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (itemId(a[i]) != itemId(b[i])) return false;
    return true;
}

template <typename T>
bool sameOptional(const std::optional<T>& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || sameItem(*a, *b);
}

}  // namespace

template <typename T>
ListDelta<T> diffList(const std::vector<T>& before, const std::vector<T>& after) {
    ListDelta<T> delta;
    if (sameIdsInPlace(before, after)) {
        for (size_t i = 0; i < before.size(); ++i) {
            if (itemId(before[i]) < 1) throw std::invalid_argument(kUniqueIdsMessage);
            if (!sameItem(before[i], after[i])) delta.itemChanges.push_back({itemId(before[i]), before[i], after[i]});
        }
        return delta;
    }
    const IdTable beforeAt = positionsOf(before);
    const IdTable afterAt = positionsOf(after);
    auto itemIn = [](const std::vector<T>& list, int32_t position) -> std::optional<T> {
        if (position == IdTable::kAbsent) return std::nullopt;
        return list[static_cast<size_t>(position)];
    };
    // Most items keep their place in a reorder: there the other list's
    // position is known without a lookup.
    auto afterPosition = [&](int32_t id, size_t beforePosition) {
        if (beforePosition < after.size() && itemId(after[beforePosition]) == id)
            return static_cast<int32_t>(beforePosition);
        return afterAt.get(id);
    };
    auto compareItem = [&](int32_t id, int32_t b, int32_t a) {
        if (b != IdTable::kAbsent && a != IdTable::kAbsent &&
            sameItem(before[static_cast<size_t>(b)], after[static_cast<size_t>(a)]))
            return;
        delta.itemChanges.push_back({id, itemIn(before, b), itemIn(after, a)});
    };
    for (size_t i = 0; i < before.size(); ++i) {
        const int32_t id = itemId(before[i]);
        compareItem(id, static_cast<int32_t>(i), afterPosition(id, i));
    }
    for (size_t i = 0; i < after.size(); ++i)
        if (!beforeAt.contains(itemId(after[i]))) compareItem(itemId(after[i]), IdTable::kAbsent, static_cast<int32_t>(i));

    auto successorAt = [](const std::vector<T>& list, int32_t position) -> std::optional<int32_t> {
        if (position == IdTable::kAbsent) return std::nullopt;
        size_t next = static_cast<size_t>(position) + 1;
        return next < list.size() ? itemId(list[next]) : 0;
    };
    auto compareLink = [&](int32_t key, int32_t b, int32_t a) {
        std::optional<int32_t> beforeNext = successorAt(before, b);
        std::optional<int32_t> afterNext = successorAt(after, a);
        if (beforeNext != afterNext) delta.linkChanges.push_back({key, beforeNext, afterNext});
    };
    {
        std::optional<int32_t> b = successorIn(before, beforeAt, 0), a = successorIn(after, afterAt, 0);
        if (b != a) delta.linkChanges.push_back({0, b, a});
    }
    for (size_t i = 0; i < before.size(); ++i) {
        const int32_t id = itemId(before[i]);
        compareLink(id, static_cast<int32_t>(i), afterPosition(id, i));
    }
    for (size_t i = 0; i < after.size(); ++i)
        if (!beforeAt.contains(itemId(after[i]))) compareLink(itemId(after[i]), IdTable::kAbsent, static_cast<int32_t>(i));
    return delta;
}

template <typename T>
std::optional<std::vector<T>> applyListDelta(const std::vector<T>& list, const ListDelta<T>& delta,
                                             Direction direction) {
    const bool undo = direction == Direction::Undo;
    const IdTable positions = positionsOf(list);
    for (const ItemChange<T>& change : delta.itemChanges) {
        const std::optional<T>& expected = undo ? change.after : change.before;
        int32_t at = positions.get(change.id);
        if (expected.has_value() != (at != IdTable::kAbsent)) return std::nullopt;
        if (expected && !sameItem(*expected, list[static_cast<size_t>(at)])) return std::nullopt;
    }
    for (const LinkChange& change : delta.linkChanges) {
        const std::optional<int32_t>& expected = undo ? change.afterNext : change.beforeNext;
        if (successorIn(list, positions, change.key) != expected) return std::nullopt;
    }

    if (delta.linkChanges.empty()) {
        // The order stays; an added or removed item would leave the links
        // one short or one over, which the rebuild refuses.
        std::vector<T> result = list;
        for (const ItemChange<T>& change : delta.itemChanges) {
            const std::optional<T>& target = undo ? change.before : change.after;
            const std::optional<T>& expected = undo ? change.after : change.before;
            if (!target || !expected) return std::nullopt;
            result[static_cast<size_t>(positions.get(change.id))] = *target;
        }
        return result;
    }

    // Items: positions below list.size() are the list's, the others index
    // the targets of the item changes.
    int32_t largest = 0;
    for (const T& item : list) largest = std::max(largest, itemId(item));
    for (const ItemChange<T>& change : delta.itemChanges) largest = std::max(largest, change.id);
    for (const LinkChange& change : delta.linkChanges) largest = std::max(largest, change.key);
    const size_t expectedEntries = list.size() + delta.itemChanges.size() + 1;
    IdTable items(largest, expectedEntries);
    IdTable links(largest, expectedEntries);
    for (size_t i = 0; i < list.size(); ++i) {
        items.set(itemId(list[i]), static_cast<int32_t>(i));
        links.set(itemId(list[i]), i + 1 < list.size() ? itemId(list[i + 1]) : 0);
    }
    links.set(0, list.empty() ? 0 : itemId(list.front()));
    for (size_t c = 0; c < delta.itemChanges.size(); ++c) {
        const ItemChange<T>& change = delta.itemChanges[c];
        if (undo ? change.before : change.after) items.set(change.id, static_cast<int32_t>(list.size() + c));
        else items.erase(change.id);
    }
    for (const LinkChange& change : delta.linkChanges) {
        const std::optional<int32_t>& target = undo ? change.beforeNext : change.afterNext;
        if (target) links.set(change.key, *target);
        else links.erase(change.key);
    }

    if (links.size() != items.size() + 1 || !links.contains(0)) return std::nullopt;
    std::vector<zarn_rotation_link> pairs;
    pairs.reserve(links.size());
    bool keysAreItems = true;
    links.forEachSorted([&](int32_t key, int32_t next) {
        if (key != 0 && !items.contains(key)) keysAreItems = false;
        pairs.push_back({key, next});
    });
    if (!keysAreItems) return std::nullopt;
    std::optional<std::vector<int32_t>> order = orderRotation(pairs);
    if (!order) return std::nullopt;

    std::vector<T> result;
    result.reserve(order->size());
    for (int32_t id : *order) {
        int32_t at = items.get(id);
        if (at == IdTable::kAbsent) return std::nullopt;
        if (static_cast<size_t>(at) < list.size()) {
            result.push_back(list[static_cast<size_t>(at)]);
        } else {
            const ItemChange<T>& change = delta.itemChanges[static_cast<size_t>(at) - list.size()];
            result.push_back(undo ? *change.before : *change.after);
        }
    }
    return result;
}

template ListDelta<Singer> diffList(const std::vector<Singer>&, const std::vector<Singer>&);
template ListDelta<QueueSlot> diffList(const std::vector<QueueSlot>&, const std::vector<QueueSlot>&);
template ListDelta<GuestPartnerText> diffList(const std::vector<GuestPartnerText>&,
                                              const std::vector<GuestPartnerText>&);
template std::optional<std::vector<Singer>> applyListDelta(const std::vector<Singer>&, const ListDelta<Singer>&,
                                                           Direction);
template std::optional<std::vector<QueueSlot>> applyListDelta(const std::vector<QueueSlot>&,
                                                              const ListDelta<QueueSlot>&, Direction);
template std::optional<std::vector<GuestPartnerText>> applyListDelta(const std::vector<GuestPartnerText>&,
                                                                     const ListDelta<GuestPartnerText>&, Direction);

}  // namespace zarn::core
