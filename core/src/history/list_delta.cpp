/*
 * Computes the difference between two versions of a list keyed by positive ids and replays it in
 * either direction. The order is held as successor links, with key 0 for the head and 0 as the end
 * mark, so a reorder touches a few links instead of every position. Applying a delta first checks
 * that the list matches the side being left, then tries the cheapest route: overwriting in place,
 * walking the changed links, and last a full rebuild through orderRotation. A second pair of
 * functions does the diff and the update from known edit spots, and that diff must run while the
 * list still holds its old content.
 */
#include "history/list_delta.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "history/id_table.h"
#include "state/rotation_order.h"

namespace zarn::core {
namespace {

// Most links the order builder takes: the head and 100,001 ids.
constexpr size_t kLargestChain = 100002;

// Position of every id of the list; refuses ids below 1 and repeats.
template <typename T>
IdTable positionsOf(const std::vector<T>& list) {
    // Starting at 0 keeps an empty list valid: the table then spans just id 0 and has no entries.
    int32_t largest = 0;
    for (const T& item : list) {
        // This check must come before the table is filled, because key 0 stands for the head of
        // the list in the links and so can't also be an item.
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
    // The head is answered from the list itself, since positions holds item ids only. An empty
    // list links 0 to 0.
    if (key == 0) return list.empty() ? 0 : itemId(list.front());
    int32_t at = positions.get(key);
    // An unknown key gives no value, which differs from 0, the successor of the last item. Callers
    // compare the optionals directly and depend on that distinction.
    if (at == IdTable::kAbsent) return std::nullopt;
    size_t next = static_cast<size_t>(at) + 1;
    return next < list.size() ? itemId(list[next]) : 0;
}

// True when both lists hold the same ids at the same positions, which means that no successor link
// can differ and only item contents are left to compare.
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

// The order the changed links give, walked over the runs of the list that
// kept their links and items. None when the walk cannot show that the links
// form one chain over exactly the items; the full rebuild then decides.
template <typename T>
std::optional<std::vector<T>> relinked(const std::vector<T>& list, const IdTable& positions,
                                       const ListDelta<T>& delta, bool undo) {
    // The two tables map a key or id to the index of its change, so largest has to cover both
    // kinds of change. A key or id that occurs twice makes the walk give up, as it would be
    // unclear which change counts.
    int32_t largest = 0;
    for (const LinkChange& change : delta.linkChanges) largest = std::max(largest, change.key);
    for (const ItemChange<T>& change : delta.itemChanges) largest = std::max(largest, change.id);
    IdTable linkAt(largest, delta.linkChanges.size());
    IdTable itemAt(largest, delta.itemChanges.size());
    for (size_t c = 0; c < delta.linkChanges.size(); ++c)
        if (!linkAt.set(delta.linkChanges[c].key, static_cast<int32_t>(c))) return std::nullopt;
    for (size_t c = 0; c < delta.itemChanges.size(); ++c)
        if (!itemAt.set(delta.itemChanges[c].id, static_cast<int32_t>(c))) return std::nullopt;
    // The target side is the one the delta leads to: the before values for an undo, the after
    // values for a redo.
    auto targetItem = [&](int32_t c) -> const std::optional<T>& {
        const ItemChange<T>& change = delta.itemChanges[static_cast<size_t>(c)];
        return undo ? change.before : change.after;
    };
    auto targetLink = [&](int32_t c) -> const std::optional<int32_t>& {
        const LinkChange& change = delta.linkChanges[static_cast<size_t>(c)];
        return undo ? change.beforeNext : change.afterNext;
    };
    // Tells whether an id is in the resulting list: a changed id is judged by its target, any
    // other by its presence in the current list.
    auto isItem = [&](int32_t id) {
        int32_t c = itemAt.get(id);
        return c != IdTable::kAbsent ? targetItem(c).has_value() : positions.contains(id);
    };

    // The counts and keys the full rebuild checks.
    size_t items = list.size(), links = list.size() + 1;
    // Breaks mark where a plain copy of the list must stop: at an item whose content changes or
    // goes away, or after an item whose successor changes.
    std::vector<size_t> itemBreaks, linkBreaks;  // positions in the list
    for (const ItemChange<T>& change : delta.itemChanges) {
        const bool present = positions.contains(change.id);
        const bool target = (undo ? change.before : change.after).has_value();
        // An added item has no position in the list, so it raises the count but leaves no break.
        if (target && !present) ++items;
        if (!present) continue;
        itemBreaks.push_back(static_cast<size_t>(positions.get(change.id)));
        if (target) continue;
        --items;
        int32_t link = linkAt.get(change.id);
        // A removed item must lose its link as well. If its link is unchanged or still has a
        // target, the delta contradicts itself and the walk gives up.
        if (link == IdTable::kAbsent || targetLink(link)) return std::nullopt;
    }
    for (const LinkChange& change : delta.linkChanges) {
        // The head link exists even for an empty list, so key 0 counts as present. This matches
        // the starting count of list.size() + 1 links.
        const bool had = change.key == 0 || positions.contains(change.key);
        const std::optional<int32_t>& target = undo ? change.beforeNext : change.afterNext;
        if (target && !had) ++links;
        if (!target && had) --links;
        // A link that stays or is added must start at the head or at an item of the result, and
        // can't point to a negative id.
        if (target && (*target < 0 || (change.key != 0 && !isItem(change.key)))) return std::nullopt;
        if (change.key != 0 && positions.contains(change.key))
            linkBreaks.push_back(static_cast<size_t>(positions.get(change.key)));
    }
    // A single chain has one link per item plus the head link: three items need four links. The
    // upper limit keeps this path from accepting a chain longer than the one set for the order
    // builder.
    if (links != items + 1 || links > kLargestChain) return std::nullopt;
    // firstFrom searches these by bisection, so they must be ascending; the changes may come in
    // another order.
    std::sort(itemBreaks.begin(), itemBreaks.end());
    std::sort(linkBreaks.begin(), linkBreaks.end());

    // The successor in the resulting list: a changed link wins, and otherwise the old neighbour
    // still holds. An added item without a link change has no old neighbour and gives no value,
    // which ends the walk as a failure.
    auto next = [&](int32_t key) -> std::optional<int32_t> {
        int32_t c = linkAt.get(key);
        if (c != IdTable::kAbsent) return targetLink(c);
        if (key == 0) return list.empty() ? 0 : itemId(list.front());
        int32_t at = positions.get(key);
        if (at == IdTable::kAbsent) return std::nullopt;
        return static_cast<size_t>(at) + 1 < list.size() ? itemId(list[static_cast<size_t>(at) + 1]) : 0;
    };
    // The first break at or after position p, or the largest size_t when there is none, so that
    // std::min and the comparison below need no special case.
    auto firstFrom = [](const std::vector<size_t>& breaks, size_t p) {
        auto it = std::lower_bound(breaks.begin(), breaks.end(), p);
        return it == breaks.end() ? std::numeric_limits<size_t>::max() : *it;
    };
    // Example: 1,2,3,4,5 becomes 1,3,4,2,5 through the links 1 to 3, 4 to 2 and 2 to 5, with link
    // breaks at positions 0, 1 and 3. The walk copies 1, jumps to 3, copies 3 and 4 as one run,
    // jumps back for 2, then copies 5 and reaches the end mark 0.
    std::vector<T> result;
    result.reserve(items);
    std::optional<int32_t> id = next(0);
    while (id && *id != 0) {
        if (int32_t c = itemAt.get(*id); c != IdTable::kAbsent) {
            // Stops on a link into a removed item. The size test also ends a cycle, since every
            // turn of the loop adds at least one item.
            if (!targetItem(c) || result.size() >= items) return std::nullopt;
            result.push_back(*targetItem(c));
            id = next(*id);
            continue;
        }
        int32_t at = positions.get(*id);
        if (at == IdTable::kAbsent) return std::nullopt;
        const size_t p = static_cast<size_t>(at);
        const size_t linkEnd = firstFrom(linkBreaks, p);
        const size_t itemEnd = firstFrom(itemBreaks, p);
        // A changed item was handled above, so itemEnd lies past p and the run is never empty.
        size_t end = std::min(list.size(), itemEnd);  // exclusive
        const bool relink = linkEnd < end;
        // The item at a link break is still copied, as only its successor changed; the run
        // therefore ends one past it. An item break is left out because its content must come from
        // the delta.
        if (relink) end = linkEnd + 1;
        // Checked before the copy, so links that loop back can't grow the result beyond the
        // expected count.
        if (result.size() + (end - p) > items) return std::nullopt;
        result.insert(result.end(), list.begin() + static_cast<ptrdiff_t>(p), list.begin() + static_cast<ptrdiff_t>(end));
        // After a link break the changed link leads on. Otherwise the last copied item kept its
        // link, so its old neighbour is next, or 0 at the end of the list.
        if (relink) id = next(itemId(list[linkEnd]));
        else id = end < list.size() ? itemId(list[end]) : 0;
    }
    // A walk that reaches 0 can't have visited an id twice, because the second visit would repeat
    // the same path forever. With the count also equal to items, the result holds exactly the
    // expected items.
    if (!id || result.size() != items) return std::nullopt;
    return result;
}

}  // namespace

// Item changes come in the order of the before list, followed by ids that are new in the after
// list. Link changes follow the same order, with the head first.
template <typename T>
ListDelta<T> diffList(const std::vector<T>& before, const std::vector<T>& after) {
    ListDelta<T> delta;
    // With the ids unmoved there are no link changes, so the position tables need not be built.
    if (sameIdsInPlace(before, after)) {
        for (size_t i = 0; i < before.size(); ++i) {
            if (itemId(before[i]) < 1) throw std::invalid_argument(kUniqueIdsMessage);
            if (!sameItem(before[i], after[i])) delta.itemChanges.push_back({itemId(before[i]), before[i], after[i]});
        }
        return delta;
    }
    // Building the tables also refuses ids below 1 and repeats in either list.
    const IdTable beforeAt = positionsOf(before);
    const IdTable afterAt = positionsOf(after);
    auto itemIn = [](const std::vector<T>& list, int32_t position) -> std::optional<T> {
        if (position == IdTable::kAbsent) return std::nullopt;
        return list[static_cast<size_t>(position)];
    };
    // Most items keep their place in a reorder: there the other list's
    // position is known without a lookup.
    auto afterPosition = [&](int32_t id, size_t beforePosition) {
        // The guess is confirmed by comparing ids, so a wrong one costs just the table lookup that
        // follows.
        if (beforePosition < after.size() && itemId(after[beforePosition]) == id)
            return static_cast<int32_t>(beforePosition);
        return afterAt.get(id);
    };
    auto compareItem = [&](int32_t id, int32_t b, int32_t a) {
        // Ids on one side only always fall through to the push, where the missing side becomes an
        // empty optional.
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

    // Takes a position instead of an id, which saves a lookup since the callers already know it.
    auto successorAt = [](const std::vector<T>& list, int32_t position) -> std::optional<int32_t> {
        if (position == IdTable::kAbsent) return std::nullopt;
        size_t next = static_cast<size_t>(position) + 1;
        return next < list.size() ? itemId(list[next]) : 0;
    };
    auto compareLink = [&](int32_t key, int32_t b, int32_t a) {
        std::optional<int32_t> beforeNext = successorAt(before, b);
        std::optional<int32_t> afterNext = successorAt(after, a);
        // Taking 2 out of 1,2,3 records two changes: key 1 goes from 2 to 3, and key 2 goes from 3
        // to no value because the key itself is gone.
        if (beforeNext != afterNext) delta.linkChanges.push_back({key, beforeNext, afterNext});
    };
    {
        // The head has no position, so it can't go through compareLink. It is recorded only when
        // the first id differs.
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

// Returns a new list and leaves the given one untouched, so a refusal at any stage has no side
// effect.
template <typename T>
std::optional<std::vector<T>> applyListDelta(const std::vector<T>& list, const ListDelta<T>& delta,
                                             Direction direction) {
    const bool undo = direction == Direction::Undo;
    const IdTable positions = positionsOf(list);
    // The list must hold exactly what the delta recorded on the side being left: an item recorded
    // as absent must be missing, and a recorded one must be equal. Otherwise applying it would
    // overwrite content the delta knows nothing about.
    for (const ItemChange<T>& change : delta.itemChanges) {
        const std::optional<T>& expected = undo ? change.after : change.before;
        int32_t at = positions.get(change.id);
        if (expected.has_value() != (at != IdTable::kAbsent)) return std::nullopt;
        if (expected && !sameItem(*expected, list[static_cast<size_t>(at)])) return std::nullopt;
    }
    // The changed links are verified too, so a list with matching items in another order is
    // refused where it touches these links.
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
            // Only replacements can be done without link changes, so both sides must hold an item.
            // The lookup below relies on this, as it shows that the id has a position.
            if (!target || !expected) return std::nullopt;
            result[static_cast<size_t>(positions.get(change.id))] = *target;
        }
        return result;
    }

    // No result here means undecided and not refused; the rebuild below checks the links on its
    // own.
    if (std::optional<std::vector<T>> quick = relinked(list, positions, delta, undo)) return quick;

    // Items: positions below list.size() are the list's, the others index
    // the targets of the item changes.
    int32_t largest = 0;
    // The tables must span the list as well as the changes, since they start out holding the
    // current list in full.
    for (const T& item : list) largest = std::max(largest, itemId(item));
    for (const ItemChange<T>& change : delta.itemChanges) largest = std::max(largest, change.id);
    for (const LinkChange& change : delta.linkChanges) largest = std::max(largest, change.key);
    // The extra entry is for the head link with key 0.
    const size_t expectedEntries = list.size() + delta.itemChanges.size() + 1;
    IdTable items(largest, expectedEntries);
    IdTable links(largest, expectedEntries);
    for (size_t i = 0; i < list.size(); ++i) {
        items.set(itemId(list[i]), static_cast<int32_t>(i));
        links.set(itemId(list[i]), i + 1 < list.size() ? itemId(list[i + 1]) : 0);
    }
    links.set(0, list.empty() ? 0 : itemId(list.front()));
    // With a list of 3, the item change at index 1 is stored as 4. The value both says where the
    // item lives and gives its index once list.size() is subtracted.
    for (size_t c = 0; c < delta.itemChanges.size(); ++c) {
        const ItemChange<T>& change = delta.itemChanges[c];
        if (undo ? change.before : change.after) items.set(change.id, static_cast<int32_t>(list.size() + c));
        else items.erase(change.id);
    }
    // This runs after the old links were filled in, so the changes override them. Where the target
    // is absent, the key leaves the table.
    for (const LinkChange& change : delta.linkChanges) {
        const std::optional<int32_t>& target = undo ? change.beforeNext : change.afterNext;
        if (target) links.set(change.key, *target);
        else links.erase(change.key);
    }

    // The count alone doesn't prove a chain, but it rejects a delta that adds or removes an item
    // without its link before the order is built.
    if (links.size() != items.size() + 1 || !links.contains(0)) return std::nullopt;
    std::vector<zarn_rotation_link> pairs;
    pairs.reserve(links.size());
    bool keysAreItems = true;
    // Visits the keys in ascending order, so the pairs reach orderRotation sorted with the head
    // first.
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
        // An id in the order that isn't an item would have no content to copy.
        if (at == IdTable::kAbsent) return std::nullopt;
        if (static_cast<size_t>(at) < list.size()) {
            result.push_back(list[static_cast<size_t>(at)]);
        } else {
            // The target side has a value here, because only changes with one were stored in items
            // under such an index.
            const ItemChange<T>& change = delta.itemChanges[static_cast<size_t>(at) - list.size()];
            result.push_back(undo ? *change.before : *change.after);
        }
    }
    return result;
}

// Reads the after list through the edits without building it. Expects before to be the list the
// spots were taken from, not yet changed by applyListEdits.
template <typename T>
ListDelta<T> diffListEdits(const std::vector<T>& before, const ListEdits<T>& edits) {
    ListDelta<T> delta;
    const std::vector<size_t>& beforeSpots = edits.beforeSpots;
    const std::vector<size_t>& afterSpots = edits.afterSpots;
    const std::vector<T>& afterItems = edits.afterItems;
    const size_t beforeSize = before.size(), afterSize = edits.afterSize, head = edits.head;
    // Both mappings hold only for positions outside the spots. Going from 5 items to 4 with head
    // 1, position 3 maps to 3 + 4 - 5 = 2. Adding before subtracting keeps the unsigned values
    // from dropping below zero.
    auto toAfter = [&](size_t i) { return i < head ? i : i + afterSize - beforeSize; };
    auto toBefore = [&](size_t j) { return j < head ? j : j + beforeSize - afterSize; };
    // Gives the index within the spots and not the position, so it can be used on afterItems
    // directly. It needs the spots in ascending order.
    auto spotOf = [](const std::vector<size_t>& spots, size_t position) -> std::optional<size_t> {
        auto it = std::lower_bound(spots.begin(), spots.end(), position);
        if (it == spots.end() || *it != position) return std::nullopt;
        return static_cast<size_t>(it - spots.begin());
    };
    // The id at a position of the after list: from the edited items at a spot, and from the before
    // list anywhere else.
    auto afterId = [&](size_t j) {
        std::optional<size_t> k = spotOf(afterSpots, j);
        return k ? itemId(afterItems[*k]) : itemId(before[toBefore(j)]);
    };

    // Only ids at the spots are read here, which keeps the cost tied to the number of edits and
    // not to the length of the list.
    int32_t largest = 0;
    auto check = [&](int32_t id) {
        if (id < 1) throw std::invalid_argument(kUniqueIdsMessage);
        largest = std::max(largest, id);
    };
    for (size_t p : beforeSpots) check(itemId(before[p]));
    for (const T& item : afterItems) check(itemId(item));
    IdTable beforeAt(largest, beforeSpots.size());  // id -> before position
    IdTable afterAt(largest, afterItems.size());    // id -> index into afterItems
    for (size_t p : beforeSpots)
        if (!beforeAt.set(itemId(before[p]), static_cast<int32_t>(p))) throw std::invalid_argument(kUniqueIdsMessage);
    for (size_t k = 0; k < afterItems.size(); ++k)
        if (!afterAt.set(itemId(afterItems[k]), static_cast<int32_t>(k))) throw std::invalid_argument(kUniqueIdsMessage);

    // Items: the before list's order, then the after list's new ids.
    for (size_t p : beforeSpots) {
        const T& item = before[p];
        const int32_t k = afterAt.get(itemId(item));
        // An id at a before spot that is missing from the after items was removed; one that turns
        // up at another spot merely moved and counts as changed only if its content differs.
        if (k == IdTable::kAbsent) delta.itemChanges.push_back({itemId(item), item, std::nullopt});
        else if (!sameItem(item, afterItems[static_cast<size_t>(k)]))
            delta.itemChanges.push_back({itemId(item), item, afterItems[static_cast<size_t>(k)]});
    }
    for (const T& item : afterItems)
        if (!beforeAt.contains(itemId(item))) delta.itemChanges.push_back({itemId(item), std::nullopt, item});

    // Links: the head, then keys by before position, then the new ids. Only
    // keys at or just before a spot can have another successor.
    auto beforeNext = [&](size_t i) { return i + 1 < beforeSize ? itemId(before[i + 1]) : 0; };
    auto afterNext = [&](size_t j) { return j + 1 < afterSize ? afterId(j + 1) : 0; };
    {
        // The head link is compared on its own because it belongs to no position; an empty side
        // gives 0.
        const int32_t b = beforeSize > 0 ? itemId(before[0]) : 0;
        const int32_t a = afterSize > 0 ? afterId(0) : 0;
        if (b != a) delta.linkChanges.push_back({0, b, a});
    }
    // Holds positions in the before list whose successor may differ: the spots, and the positions
    // just in front of them.
    std::vector<size_t> keys;
    keys.reserve(2 * (beforeSpots.size() + afterSpots.size()));
    for (size_t p : beforeSpots) {
        keys.push_back(p);
        if (p > 0) keys.push_back(p - 1);
    }
    // Needed for pure insertions, which have no before spots. When 1,2 becomes 1,9,2, the after
    // spot 1 adds position 0, so that the link of 1 changes from 2 to 9. A neighbour that is
    // itself a spot is skipped, as toBefore doesn't hold there and its id is covered elsewhere.
    for (size_t j : afterSpots)
        if (j > 0 && !spotOf(afterSpots, j - 1)) keys.push_back(toBefore(j - 1));
    // Adjacent spots yield the same position twice, which would record one link twice; relinked
    // gives up on repeated keys. Sorting also puts the links in before order.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (size_t i : keys) {
        const int32_t key = itemId(before[i]);
        std::optional<int32_t> next;
        // An id at a spot may have moved, so its new place is looked up. If it was removed, next
        // stays empty and differs from any old successor. An untouched id has only shifted.
        if (beforeAt.contains(key)) {
            const int32_t k = afterAt.get(key);
            if (k != IdTable::kAbsent) next = afterNext(afterSpots[static_cast<size_t>(k)]);
        } else {
            next = afterNext(toAfter(i));
        }
        if (next != beforeNext(i)) delta.linkChanges.push_back({key, beforeNext(i), next});
    }
    // New ids had no link before, so each is recorded with an empty before side.
    for (size_t k = 0; k < afterItems.size(); ++k)
        if (!beforeAt.contains(itemId(afterItems[k])))
            delta.linkChanges.push_back({itemId(afterItems[k]), std::nullopt, afterNext(afterSpots[k])});
    return delta;
}

// Moves the items out of edits, so anything that still needs them, such as diffListEdits, must run
// first.
template <typename T>
void applyListEdits(std::vector<T>& list, ListEdits<T>&& edits) {
    // With equal spots and an equal length nothing shifts, so the items are replaced where they
    // stand and the spots may be scattered.
    if (edits.beforeSpots == edits.afterSpots && list.size() == edits.afterSize) {
        for (size_t k = 0; k < edits.afterSpots.size(); ++k) list[edits.afterSpots[k]] = std::move(edits.afterItems[k]);
        return;
    }
    // Otherwise the spots are one stretch from `head` on both sides.
    auto at = [&](size_t i) { return list.begin() + static_cast<ptrdiff_t>(i); };
    // The number of before spots is the length of the stretch. The lambda asks for list.begin() on
    // every call, because erase and insert can invalidate earlier iterators.
    list.erase(at(edits.head), at(edits.head + edits.beforeSpots.size()));
    list.insert(at(edits.head), std::make_move_iterator(edits.afterItems.begin()),
                std::make_move_iterator(edits.afterItems.end()));
}

// The templates are defined in this source file, so another item type needs its own instantiations
// here to link.
template ListDelta<Singer> diffListEdits(const std::vector<Singer>&, const ListEdits<Singer>&);
template ListDelta<QueueSlot> diffListEdits(const std::vector<QueueSlot>&, const ListEdits<QueueSlot>&);
template ListDelta<GuestPartnerText> diffListEdits(const std::vector<GuestPartnerText>&,
                                                   const ListEdits<GuestPartnerText>&);
template void applyListEdits(std::vector<Singer>&, ListEdits<Singer>&&);
template void applyListEdits(std::vector<QueueSlot>&, ListEdits<QueueSlot>&&);
template void applyListEdits(std::vector<GuestPartnerText>&, ListEdits<GuestPartnerText>&&);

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
