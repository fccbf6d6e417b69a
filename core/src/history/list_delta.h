// The difference between two versions of an id-keyed list: the items that
// were added, removed or changed, and the successor links that changed
// (key 0 links to the first id, each id to the one after it, the last to 0).
// Moving one entry costs three link changes; renaming costs one item change.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "history/operator_snapshot.h"

namespace zarn::core {

inline constexpr const char* kUniqueIdsMessage = "Operator history requires unique positive IDs";

template <typename T>
struct ItemChange {
    int32_t id = 0;
    std::optional<T> before;  // absent: the item was added
    std::optional<T> after;   // absent: the item was removed
};

struct LinkChange {
    int32_t key = 0;  // 0 for the head of the list
    std::optional<int32_t> beforeNext;
    std::optional<int32_t> afterNext;
};

template <typename T>
struct ListDelta {
    std::vector<LinkChange> linkChanges;
    std::vector<ItemChange<T>> itemChanges;
};

enum class Direction { Undo, Redo };

// Where two versions of a list may differ. Outside the spots both hold the
// same items in the same order: an untouched position below `head` is the
// same in both, one at or past it is shifted by the change of length.
template <typename T>
struct ListEdits {
    std::vector<size_t> beforeSpots;  // ascending, each once
    std::vector<size_t> afterSpots;   // ascending, each once
    std::vector<T> afterItems;        // the after list's items at afterSpots
    size_t afterSize = 0;
    size_t head = 0;
};

// Throws std::invalid_argument (kUniqueIdsMessage) when either list holds an
// id below 1 or an id twice.
template <typename T>
ListDelta<T> diffList(const std::vector<T>& before, const std::vector<T>& after);

// The list the delta leads to from `list` (undo: after side to before side),
// or none when the list does not match the delta's expected side or the
// links do not form one chain. Throws as diffList does.
template <typename T>
std::optional<std::vector<T>> applyListDelta(const std::vector<T>& list, const ListDelta<T>& delta,
                                             Direction direction);

// diffList(before, after) where `after` is `before` with the edits, in time
// proportional to the spots. Throws as diffList does for the spots' ids.
template <typename T>
ListDelta<T> diffListEdits(const std::vector<T>& before, const ListEdits<T>& edits);

// Turns `list` (the before list) into the after list.
template <typename T>
void applyListEdits(std::vector<T>& list, ListEdits<T>&& edits);

extern template ListDelta<Singer> diffList(const std::vector<Singer>&, const std::vector<Singer>&);
extern template ListDelta<QueueSlot> diffList(const std::vector<QueueSlot>&, const std::vector<QueueSlot>&);
extern template ListDelta<GuestPartnerText> diffList(const std::vector<GuestPartnerText>&,
                                                     const std::vector<GuestPartnerText>&);
extern template std::optional<std::vector<Singer>> applyListDelta(const std::vector<Singer>&,
                                                                  const ListDelta<Singer>&, Direction);
extern template std::optional<std::vector<QueueSlot>> applyListDelta(const std::vector<QueueSlot>&,
                                                                     const ListDelta<QueueSlot>&, Direction);
extern template std::optional<std::vector<GuestPartnerText>> applyListDelta(
    const std::vector<GuestPartnerText>&, const ListDelta<GuestPartnerText>&, Direction);

extern template ListDelta<Singer> diffListEdits(const std::vector<Singer>&, const ListEdits<Singer>&);
extern template ListDelta<QueueSlot> diffListEdits(const std::vector<QueueSlot>&, const ListEdits<QueueSlot>&);
extern template ListDelta<GuestPartnerText> diffListEdits(const std::vector<GuestPartnerText>&,
                                                          const ListEdits<GuestPartnerText>&);
extern template void applyListEdits(std::vector<Singer>&, ListEdits<Singer>&&);
extern template void applyListEdits(std::vector<QueueSlot>&, ListEdits<QueueSlot>&&);
extern template void applyListEdits(std::vector<GuestPartnerText>&, ListEdits<GuestPartnerText>&&);

}  // namespace zarn::core
