/*
 * Checks the key that pairs names across letter case and canonical accent spelling while keeping
 * other differences, through both the C++ function and the C entry. The C entry returns a handle
 * and writes the key's address to slot[0] and its length to slot[1]; the bytes are read before the
 * handle is freed. Refusals return null and leave the slot as it was, while the C++ function
 * throws invalid_argument for the same bad views.
 */
#include "unicode_fold/lyric_companion_key.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "zarn/unicode_fold.h"

namespace zarn::core {
namespace {

TEST(LyricCompanionKey, KeysMatchOnlyAcrossCaseAndCanonicalSpelling) {
    struct Case {
        const char* name;
        std::string a, b;
        bool same;
    };
    // The sharp s literal is split because a hex escape takes in following hex digits, and the e
    // would become part of it.
    const Case cases[] = {
        {"letter case", "Artist - Title", "ARTIST - TITLE", true},
        {"precomposed and decomposed accent", "Beyonc\xC3\xA9 - Halo", "Beyonce\xCC\x81 - Halo", true},
        {"capital precomposed accent", "BEYONC\xC3\x89", "beyonce\xCC\x81", true},
        {"accent counts", "Beyonc\xC3\xA9", "Beyonce", false},
        {"spacing counts", "Artist - Title", "Artist-Title", false},
        {"trailing space counts", "Artist - Title", "Artist - Title ", false},
        {"en dash is not a hyphen", "Artist - Title", "Artist \xE2\x80\x93 Title", false},
        {"further dots count", "Artist - Title", "Artist - Title.en", false},
        {"sharp s is not ss", "Stra\xC3\x9F" "e", "Strasse", false},
        {"Hangul syllable and its jamo", "\xED\x95\x9C", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lyricCompanionKey(c.a) == lyricCompanionKey(c.b), c.same);
    }
    EXPECT_EQ(lyricCompanionKey("Artist - Title"), "artist - title");
}

TEST(LyricCompanionKey, KeepsBytesThatAreNotUtf8) {
    EXPECT_EQ(lyricCompanionKey(std::string("A\xFF")), std::string("a\xFF"));
    EXPECT_EQ(lyricCompanionKey(std::string("\xC3")), std::string("\xC3"));
    // Bytes outside UTF-8 must stay distinct, or two different names would share a key.
    EXPECT_NE(lyricCompanionKey(std::string("A\xFF")), lyricCompanionKey(std::string("A\xFE")));
}

TEST(LyricCompanionKey, EmptyStemGivesEmptyKey) {
    EXPECT_EQ(lyricCompanionKey(nullptr, 0), "");
    EXPECT_EQ(lyricCompanionKey(std::string_view()), "");

    uint64_t slot[2] = {1, 1};
    // An empty name still yields a handle, so null is left to mean refusal.
    zarn_companion_key* key = zarn_lib_companion_key(nullptr, 0, slot);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(slot[1], 0u);
    zarn_lib_companion_key_free(key);
    zarn_lib_companion_key_free(nullptr);
}

TEST(LyricCompanionKey, EntryWritesKeyThatLivesUntilRelease) {
    const std::string name = "ARTIST - TITLE";
    uint64_t slot[2] = {0, 0};
    zarn_companion_key* key = zarn_lib_companion_key(name.data(), name.size(), slot);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(slot[1], name.size());
    const char* bytes = reinterpret_cast<const char*>(static_cast<uintptr_t>(slot[0]));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, slot[1]), "artist - title");
    zarn_lib_companion_key_free(key);
}

TEST(LyricCompanionKey, RefusedViewsAndSlotsGiveNullAndWriteNothing) {
    alignas(8) unsigned char buffer[64] = {};
    std::memcpy(buffer, "Artist", 6);
    const char* name = reinterpret_cast<const char*>(buffer);
    uint64_t slot[2] = {7, 9};
    auto* overlapping = reinterpret_cast<uint64_t*>(buffer + 16);
    // The buffer starts on an 8-byte boundary, so offset 16 is aligned and offset 36 is 4 bytes
    // off.
    auto* misaligned = reinterpret_cast<uint64_t*>(buffer + 36);
    auto* wrapping = reinterpret_cast<uint64_t*>(UINTPTR_MAX - 15);
    // A multiple of 8, so alignment is not at fault: the 16-byte slot would end one past the
    // highest address.
    wrapping = reinterpret_cast<uint64_t*>(reinterpret_cast<uintptr_t>(wrapping) & ~uintptr_t{7});
    struct Case {
        const char* name;
        const char* data;
        uint64_t length;
        uint64_t* slot;
    };
    // The overlapping slot covers bytes 16 to 31: a name of 20 bytes reaches four of them, one of
    // 17 bytes only byte 16, and the later one of 16 bytes stops just short.
    const Case cases[] = {
        {"null with a length", nullptr, 1, slot},
        {"negative length", name, static_cast<uint64_t>(-1), slot},
        {"name wraps the address space", reinterpret_cast<const char*>(UINTPTR_MAX - 3), 8, slot},
        {"missing slot", name, 6, nullptr},
        {"misaligned slot", name, 6, misaligned},
        {"slot wraps the address space", name, 6, wrapping},
        {"slot overlaps the name", name, 20, overlapping},
        {"slot overlaps the name's last byte", name, 17, overlapping},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zarn_lib_companion_key(c.data, c.length, c.slot), nullptr);
        EXPECT_EQ(slot[0], 7u);
        EXPECT_EQ(slot[1], 9u);
        // Only rows with a good slot have a faulty name, and the C++ function takes no slot to
        // refuse.
        if (c.slot == slot) {
            EXPECT_THROW(lyricCompanionKey(c.data, c.length), std::invalid_argument);
        }
    }
    // Touching is not overlapping.
    zarn_companion_key* key = zarn_lib_companion_key(name, 16, overlapping);
    EXPECT_NE(key, nullptr);
    zarn_lib_companion_key_free(key);
}

}  // namespace
}  // namespace zarn::core
