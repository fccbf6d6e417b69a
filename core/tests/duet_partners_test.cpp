/*
 * Checks how up to four duet partners are stored on a queued entry or on the current performance.
 * Partners are given as singer ids plus an optional guest name, and read back slot by slot:
 * singers first, then the guest with id -1, then zeros for the empty slots. The fixture queues one
 * entry for singer A, and the tests set, refuse and read partners on it through the C functions.
 * The last test works on the slot arrays directly, without a core.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_fixture.h"
#include "records/duet_partners.h"

namespace zarn::core {
namespace {

using testing::CoreFixture;

// Five singers are needed because four partner slots must be filled without using A, who sings the
// queued song.
class DuetPartners : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        a = singer("A");
        b = singer("B");
        c = singer("C");
        d = singer("D");
        e = singer("E");
        s = song("s");
        entry = enqueue(s, a);
    }
    // Reads the four slots at queue position 0, which holds the fixture's entry as long as it
    // hasn't been activated.
    std::vector<int32_t> slotIds() const {
        std::vector<int32_t> ids;
        for (int32_t slot = 0; slot < 4; ++slot) ids.push_back(zarn_core_queue_entry_partner_id(core, 0, slot));
        return ids;
    }
    int32_t a = 0, b = 0, c = 0, d = 0, e = 0, s = 0, entry = 0;
};

// Guest names are tidied before they are stored: outer blanks go and the tab becomes a space, so "
// Guest\tName " is kept as "Guest Name". The repeat below uses the tidy form and is recognised as
// the same partners.
TEST_F(DuetPartners, SetOnAQueuedEntry) {
    std::vector<int32_t> three = {b, c, d};
    ASSERT_EQ(zarn_core_set_queue_entry_partners(core, entry, three.data(), 3, "  Guest\tName "), 1);
    EXPECT_EQ(slotIds(), (std::vector<int32_t>{b, c, d, -1}));
    EXPECT_STREQ(zarn_core_queue_entry_partner_name(core, 0, 1), "C");
    EXPECT_STREQ(zarn_core_queue_entry_partner_name(core, 0, 3), "Guest Name");

    // The same partners again refuse and leave the revision alone.
    uint64_t revision = zarn_core_queue_revision(core);
    EXPECT_EQ(zarn_core_set_queue_entry_partners(core, entry, three.data(), 3, "Guest Name"), 0);
    EXPECT_EQ(zarn_core_queue_revision(core), revision);

    // A blank guest is no guest; an empty list clears.
    ASSERT_EQ(zarn_core_set_queue_entry_partners(core, entry, three.data(), 1, "   "), 1);
    EXPECT_EQ(slotIds(), (std::vector<int32_t>{b, 0, 0, 0}));
    ASSERT_EQ(zarn_core_set_queue_entry_partners(core, entry, nullptr, 0, nullptr), 1);
    EXPECT_EQ(slotIds(), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(zarn_core_set_queue_entry_partners(core, entry, nullptr, 0, nullptr), 0);  // already empty
}

TEST_F(DuetPartners, RefusedListsKeepTheOldPartners) {
    // Gives the entry a known partner, so a refused call that cleared or half wrote the slots
    // would show up.
    ASSERT_EQ(zarn_core_set_queue_entry_partners(core, entry, &b, 1, nullptr), 1);
    // Both strings must outlive the table, which keeps pointers into them. The byte 0xFF can't
    // occur in valid UTF-8.
    std::string longGuest(1025, 'g');
    std::string invalidGuest = "G\xFF";
    struct Case {
        const char* name;
        std::vector<int32_t> ids;
        const char* guest;
        int32_t count;  // -1: the list's size
    };
    // Since -1 in the count column stands for the size of the list, the negative count is written
    // as -2. The last row passes a null pointer with a count of 2, which must be refused without
    // reading through it.
    const std::vector<Case> cases = {
        {"four singers and a guest", {b, c, d, e}, "Guest", -1},
        {"the performance's own singer", {a}, nullptr, -1},
        {"a singer twice", {c, c}, nullptr, -1},
        {"a deleted singer", {99}, nullptr, -1},
        {"id zero", {0}, nullptr, -1},
        {"guest of 1025 bytes", {}, longGuest.c_str(), -1},
        {"guest not UTF-8", {}, invalidGuest.c_str(), -1},
        {"five ids", {b, c, d, e, a}, nullptr, -1},
        {"negative count", {b}, nullptr, -1 - 1},
        {"ids missing", {}, nullptr, 2},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        int32_t count = t.count == -1 ? static_cast<int32_t>(t.ids.size()) : t.count;
        // An empty list goes in as a null pointer, so the two guest rows are refused for the guest
        // name and not for the ids.
        const int32_t* ids = t.ids.empty() ? nullptr : t.ids.data();
        EXPECT_EQ(zarn_core_set_queue_entry_partners(core, entry, ids, count, t.guest), 0);
        EXPECT_EQ(slotIds(), (std::vector<int32_t>{b, 0, 0, 0}));
    }
    EXPECT_EQ(zarn_core_set_queue_entry_partners(core, 999, &c, 1, nullptr), 0);
}

// The caller names the song and singer it believes are loaded, and a mismatch in either one
// refuses the change.
TEST_F(DuetPartners, SetOnTheCurrentPerformance) {
    ASSERT_EQ(zarn_core_activate_queue_entry(core, entry), 1);
    uint64_t revision = zarn_core_queue_revision(core);
    ASSERT_EQ(zarn_core_set_current_partners(core, s, a, &b, 1, "Guest"), 1);
    // Repeating the present partners succeeds on the current performance.
    ASSERT_EQ(zarn_core_set_current_partners(core, s, a, &b, 1, "Guest"), 1);
    // Repeating the same partners counts as a success and raises the revision again, unlike on a
    // queued entry, where a repeat returns 0 and leaves it alone.
    EXPECT_EQ(zarn_core_queue_revision(core), revision + 2);
    EXPECT_EQ(zarn_core_current_partner_id(core, 0), b);
    EXPECT_STREQ(zarn_core_current_partner_name(core, 1), "Guest");
    EXPECT_EQ(zarn_core_set_current_partners(core, s + 1, a, &c, 1, nullptr), 0);
    EXPECT_EQ(zarn_core_set_current_partners(core, s, b, &c, 1, nullptr), 0);
    ASSERT_EQ(zarn_core_play(core), 1);
    EXPECT_EQ(zarn_core_set_current_partners(core, s, a, &c, 1, nullptr), 0);
    // Pausing isn't enough: partners can be changed while stopped, not in the middle of a
    // performance.
    zarn_core_pause(core);
    EXPECT_EQ(zarn_core_set_current_partners(core, s, a, &c, 1, nullptr), 0);
    EXPECT_EQ(zarn_core_current_partner_id(core, 0), b);
}

// A reader that finds nothing answers 0 or an empty string, the same as for an empty slot. The
// cases are slots 4 and -1, a queue position past the single entry, and no current performance.
TEST_F(DuetPartners, ReadersOutOfRange) {
    ASSERT_EQ(zarn_core_set_queue_entry_partners(core, entry, &b, 1, nullptr), 1);
    EXPECT_EQ(zarn_core_queue_entry_partner_id(core, 0, 4), 0);
    EXPECT_EQ(zarn_core_queue_entry_partner_id(core, 0, -1), 0);
    EXPECT_STREQ(zarn_core_queue_entry_partner_name(core, 0, 4), "");
    EXPECT_EQ(zarn_core_queue_entry_partner_id(core, 1, 0), 0);
    EXPECT_EQ(zarn_core_current_partner_id(core, 0), 0);
    EXPECT_STREQ(zarn_core_current_partner_name(core, 0), "");
}

// Removing a singer closes the gaps and keeps the order of the rest. For example, dropping 7 from
// 5, 7, 6, 7 removes both copies and gives 5, 6, 0, 0.
TEST(PartnerSlots, DroppingASingerPacksTheSlots) {
    struct Case {
        const char* name;
        PartnerIds before;
        int32_t dropped;
        PartnerIds after;
    };
    const Case cases[] = {
        {"slots 1 and 3", {5, 7, 6, 7}, 7, {5, 6, 0, 0}},
        {"guest stays", {7, -1, 0, 0}, 7, {-1, 0, 0, 0}},
        {"not present", {5, 6, 0, 0}, 9, {5, 6, 0, 0}},
        {"all", {7, 0, 0, 0}, 7, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartnerIds ids = c.before;
        PartnerNames names;
        // Each name is derived from its id, such as "n5" or "n-1" for the guest, so the check
        // after the call fails if a name did not move along with its id.
        for (int i = 0; i < 4; ++i) names[i] = ids[i] == 0 ? "" : "n" + std::to_string(ids[i]);
        dropPartner(ids, names, c.dropped);
        EXPECT_EQ(ids, c.after);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(names[i], ids[i] == 0 ? "" : "n" + std::to_string(ids[i]));
    }
}

}  // namespace
}  // namespace zarn::core
