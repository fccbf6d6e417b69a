/*
 * Checks the parts of a DJ profile import: the settings tree, the file header's facts and the
 * venue flags. The C++ functions wrap the extern "C" ones and turn their raw results into owned
 * values. For settings, the entry point first proves that the pointers, views and nesting are
 * sound, and only then runs the settings check, which produces a message. That message lives in a
 * heap result which the caller must free.
 */
#include "profile_import/profile_import.h"

#include <cstdlib>
#include <memory>
#include <new>

#include "boundary/view_check.h"
#include "document_operations/utf16_text.h"
#include "profile_import/profile_settings_check.h"

// Owns the characters that the returned message view points at, so the view is valid only until
// the result is freed.
struct zarn_dj_profile_result {
    std::u16string message;
};

namespace zarn::core {
namespace {

constexpr uint64_t kMostNodes = 1000000;
constexpr uint64_t kMostVenues = 100;

struct ResultRelease {
    void operator()(zarn_dj_profile_result* r) const noexcept { zarn_lib_dj_profile_result_free(r); }
};

// The message slot is written while the nodes' texts are still the caller's, so none of the four
// views may overlap it.
bool nodeViewsWellFormed(const ProfileSettingsNode& n, const void* slot, uint64_t slotBytes) noexcept {
    for (const Utf16View* v : {&n.key, &n.text, &n.canonical, &n.extra}) {
        if (!utf16ViewWellFormed(v->data, v->count)) return false;
        if (viewsOverlap(v->data, v->count * sizeof(char16_t), slot, slotBytes)) return false;
    }
    return true;
}

// Each end must lie after its node and within the value that contains it.
bool nodesNest(const ProfileSettingsNode* nodes, uint64_t count) {
    // The first node must be an object spanning the whole array. Reading nodes[0] relies on the
    // caller having refused a count of 0.
    if (nodes[0].kind != ZARN_PROFILE_OBJECT || nodes[0].end != count) return false;
    // Holds the indexes of the values that enclose node i, innermost last. Ends 4, 3, 3, 4 pass:
    // node 2 lies within node 1, and both are popped at i = 3, leaving node 0. Were node 2 to end
    // at 4, it would pass the end of node 1 and be refused. Each node is pushed once, so the walk
    // stays linear.
    std::vector<uint64_t> open;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t end = nodes[i].end;
        if (end <= i || end > count) return false;
        while (!open.empty() && nodes[open.back()].end <= i) open.pop_back();
        if (!open.empty() && end > nodes[open.back()].end) return false;
        open.push_back(i);
    }
    return true;
}

}  // namespace

ProfileSettingsVerdict validateProfileSettings(const std::vector<ProfileSettingsNode>& nodes,
                                               const std::array<int32_t, ZARN_PROFILE_LIMIT_COUNT>& limits,
                                               std::u16string_view label) {
    Utf16View message{};
    std::unique_ptr<zarn_dj_profile_result, ResultRelease> result(zarn_lib_dj_profile_import(
        nodes.data(), nodes.size(), limits.data(), label.data(), label.size(), &message));
    // Null means the input itself was refused, which leaves `admitted` false; an empty message
    // with `admitted` true means the settings passed.
    if (!result) return ProfileSettingsVerdict{};
    // The message is copied here because its characters go away with `result` on return.
    return ProfileSettingsVerdict{std::u16string(message.data, static_cast<size_t>(message.count)), true};
}

uint32_t classifyProfileFileHeader(uint32_t facts) noexcept { return zarn_lib_dj_profile_header_status(facts); }

std::vector<uint64_t> importableVenuePositions(const std::vector<uint8_t>& venueFlags) {
    // Sized to the full limit in advance, since the library refuses a smaller capacity, then cut
    // to the number written.
    std::vector<uint64_t> positions(kMostVenues);
    int64_t n = zarn_lib_dj_profile_venue_positions(venueFlags.data(), venueFlags.size(), positions.data(),
                                                    positions.size());
    if (n < 0) return {};
    positions.resize(static_cast<size_t>(n));
    return positions;
}

}  // namespace zarn::core

using namespace zarn::core;

extern "C" zarn_dj_profile_result* zarn_lib_dj_profile_import(const ProfileSettingsNode* nodes, uint64_t count,
                                                              const int32_t* limits, const char16_t* label,
                                                              uint64_t labelCount, Utf16View* message) noexcept {
    // This bound also keeps the byte count below from wrapping.
    if (count == 0 || count > kMostNodes) return nullptr;
    uint64_t nodeBytes = count * sizeof(ProfileSettingsNode);
    if (nodes == nullptr || reinterpret_cast<uintptr_t>(nodes) % 8 != 0 || !viewWellFormed(nodes, nodeBytes))
        return nullptr;
    constexpr uint64_t kLimitBytes = ZARN_PROFILE_LIMIT_COUNT * sizeof(int32_t);
    if (limits == nullptr || reinterpret_cast<uintptr_t>(limits) % 4 != 0 || !viewWellFormed(limits, kLimitBytes))
        return nullptr;
    if (!utf16ViewWellFormed(label, labelCount) || !slotWellFormed(message)) return nullptr;
    if (viewsOverlap(message, sizeof *message, nodes, nodeBytes) ||
        viewsOverlap(message, sizeof *message, limits, kLimitBytes) ||
        viewsOverlap(message, sizeof *message, label, labelCount * sizeof(char16_t)))
        return nullptr;
    for (uint64_t i = 0; i < count; ++i)
        if (!nodeViewsWellFormed(nodes[i], message, sizeof *message)) return nullptr;
    try {
        // Runs before the settings check, so that check receives only nodes whose ends are in
        // range and nested.
        if (!nodesNest(nodes, count)) return nullptr;
        // The string is placed in its heap object before the view is taken. Short strings keep
        // their characters inside themselves, so a view of a local string would dangle once it was
        // moved.
        auto result = std::make_unique<zarn_dj_profile_result>();
        result->message =
            checkProfileSettings(nodes, count, limits, std::u16string_view(label, static_cast<size_t>(labelCount)));
        *message = Utf16View{result->message.data(), result->message.size()};
        // Ownership passes to the caller, who gives it back through
        // zarn_lib_dj_profile_result_free.
        return result.release();
    } catch (const std::bad_alloc&) {
        // An internal fault must not unwind into the caller.
        std::abort();
    }
}

// Deleting null does nothing, so a null result is accepted.
extern "C" void zarn_lib_dj_profile_result_free(zarn_dj_profile_result* result) noexcept { delete result; }

extern "C" uint32_t zarn_lib_dj_profile_header_status(uint32_t facts) noexcept {
    if ((facts & ZARN_PROFILE_HEADER_SCHEMA) == 0) return 1;
    // Status 2 arises only when importing into the current profile; other imports need not be the
    // user's own. It also takes precedence over missing data or settings.
    if ((facts & ZARN_PROFILE_HEADER_INTO_CURRENT) != 0 && (facts & ZARN_PROFILE_HEADER_OWN_PROFILE) == 0) return 2;
    if ((facts & ZARN_PROFILE_HEADER_HAS_DATA) == 0) return 3;
    if ((facts & ZARN_PROFILE_HEADER_HAS_SETTINGS) == 0) return 4;
    return 0;
}

extern "C" int64_t zarn_lib_dj_profile_venue_positions(const uint8_t* flags, uint64_t count, uint64_t* positions,
                                                       uint64_t capacity) noexcept {
    // The upper bound keeps capacity times 8 from wrapping: it stays below 2 to the power 63.
    if (capacity < kMostVenues || capacity >= (uint64_t{1} << 60)) return -1;
    if (positions == nullptr || reinterpret_cast<uintptr_t>(positions) % alignof(uint64_t) != 0 ||
        !viewWellFormed(positions, capacity * sizeof(uint64_t)) || !viewWellFormed(flags, count))
        return -1;
    if (viewsOverlap(flags, count, positions, capacity * sizeof(uint64_t))) return -1;
    int64_t written = 0;
    // A venue counts only when both low bits are set, whatever the others hold: flags 3, 1, 7 give
    // positions 0 and 2. The walk ends after 100 matches, so later venues are left out.
    for (uint64_t i = 0; i < count && written < static_cast<int64_t>(kMostVenues); ++i)
        if ((flags[i] & 0x3) == 0x3) positions[written++] = i;
    return written;
}
