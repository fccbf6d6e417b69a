/*
 * Exercises contexts through the C entries: their starting values, the answers given for a null
 * context, the limit on text arguments, and how long returned text, per-thread state and identity
 * handles live. The tests also look inside the context, at its library and serial, so they depend
 * on its internal layout as well as on the C interface. No fixture is used: a test that needs a
 * context creates it and must free it itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "context/core_context.h"
#include "context/core_thread_state.h"
#include "zarn/core.h"
#include "zarn/rotation.h"

namespace zarn::core {
namespace {

// Revisions and id counters begin at 1, which leaves 0 free to mean "none": a null context reports
// revision 0, a failed add returns 0, and a context with nothing loaded has current song 0.
TEST(CoreContext, FreshContextStartsAtOne) {
    zarn_core* core = zarn_core_create();
    ASSERT_NE(core, nullptr);
    const LibraryState& s = core->library;
    EXPECT_EQ(s.rotationRevision, 1u);
    EXPECT_EQ(s.queueRevision, 1u);
    EXPECT_EQ(s.historyRevision, 1u);
    EXPECT_EQ(s.nextSongId, 1);
    EXPECT_EQ(s.nextSingerId, 1);
    EXPECT_EQ(s.nextQueueEntryId, 1);
    EXPECT_EQ(s.nextHistoryEntryId, 1);
    EXPECT_EQ(zarn_core_library_revision(core), 1u);
    EXPECT_DOUBLE_EQ(zarn_core_music_volume(core), 0.85);
    EXPECT_STREQ(zarn_core_playback_status(core), "stopped");
    EXPECT_STREQ(zarn_core_last_error(core), "");
    EXPECT_EQ(zarn_core_song_count(core), 0);
    EXPECT_EQ(zarn_core_singer_count(core), 0);
    EXPECT_EQ(zarn_core_queue_count(core), 0);
    EXPECT_EQ(zarn_core_current_song_id(core), 0);
    zarn_core_free(core);
}

// Null gets the neutral value of each return type: 0 for an id, -1 for an index, a fixed text for
// a string. The free, clear and pause calls return nothing to compare, so they pass by not
// crashing.
TEST(CoreContext, NullContextAnswers) {
    zarn_core_free(nullptr);
    EXPECT_STREQ(zarn_core_last_error(nullptr), "Invalid Zarn core");
    EXPECT_EQ(zarn_core_library_revision(nullptr), 0u);
    EXPECT_EQ(zarn_core_song_index(nullptr, 1), -1);
    EXPECT_STREQ(zarn_core_playback_status(nullptr), "stopped");
    EXPECT_STREQ(zarn_core_singer_name(nullptr, 0), "");
    EXPECT_EQ(zarn_core_add_singer(nullptr, "A"), 0);
    EXPECT_EQ(zarn_core_add_song(nullptr, "/a.mp3", "", "", ""), 0);
    EXPECT_EQ(zarn_core_current_zip_identity(nullptr), nullptr);
    EXPECT_DOUBLE_EQ(zarn_core_music_volume(nullptr), 0.0);
    zarn_core_clear_queue(nullptr);
    zarn_core_pause(nullptr);
}

TEST(CoreContext, BoundedTextArgument) {
    zarn_core* core = zarn_core_create();
    // The limit is inclusive: 32768 bytes are accepted and 32769 are refused with id 0, leaving
    // the singer count at 1.
    std::string exact(32768, 'a');
    std::string over(32769, 'a');
    EXPECT_GT(zarn_core_add_singer(core, exact.c_str()), 0);
    EXPECT_STREQ(zarn_core_last_error(core), "");
    EXPECT_EQ(zarn_core_add_singer(core, over.c_str()), 0);
    EXPECT_STREQ(zarn_core_last_error(core), "Text input is unterminated or longer than 32 KiB");
    EXPECT_EQ(zarn_core_singer_count(core), 1);
    // A later success leaves the message in place.
    EXPECT_GT(zarn_core_add_singer(core, "B"), 0);
    EXPECT_STREQ(zarn_core_last_error(core), "Text input is unterminated or longer than 32 KiB");
    zarn_core_free(core);
}

TEST(CoreContext, ReturnedTextIsPerThread) {
    zarn_core* a = zarn_core_create();
    zarn_core* b = zarn_core_create();
    zarn_core_add_singer(a, "Alpha");
    zarn_core_add_singer(b, "Beta");
    const char* first = zarn_core_singer_name(a, 0);
    EXPECT_STREQ(first, "Alpha");
    std::thread other([&] { EXPECT_STREQ(zarn_core_singer_name(b, 0), "Beta"); });
    other.join();
    EXPECT_STREQ(first, "Alpha");  // another thread's call leaves this thread's text alone
    // The pointer held in first is not refreshed, yet it now reads "Beta", because both contexts
    // share one text slot per thread. Callers must copy a returned text before their next such
    // call.
    zarn_core_singer_name(b, 0);   // the next call on this thread, on another context
    EXPECT_STREQ(first, "Beta");
    zarn_core_free(a);
    zarn_core_free(b);
}

TEST(CoreContext, ThreadStateDoesNotPassToALaterContext) {
    // Contexts are often allocated where a freed one lived; per-thread state
    // must follow the context, not its address.
    zarn_core* first = zarn_core_create();
    contextThreadState(*first).lastResult = "left over";
    uint64_t firstSerial = first->serial;
    zarn_core_free(first);
    // Several rounds make it likelier that the allocator hands out the freed address again, which
    // is the case where a lookup by address would find the old text.
    for (int i = 0; i < 8; ++i) {
        zarn_core* later = zarn_core_create();
        EXPECT_NE(later->serial, firstSerial);
        EXPECT_EQ(contextThreadState(*later).lastResult, "");
        zarn_core_free(later);
    }
    // A state another thread kept for a freed context is not found either.
    zarn_core* shared = zarn_core_create();
    // Joined before the free below, so the context is still alive while the other thread writes
    // its state.
    std::thread([&] { contextThreadState(*shared).lastResult = "other thread"; }).join();
    uint64_t sharedSerial = shared->serial;
    zarn_core_free(shared);
    zarn_core* next = zarn_core_create();
    EXPECT_NE(next->serial, sharedSerial);
    zarn_core_free(next);
}

TEST(CoreContext, ZipIdentityHandleOutlivesContext) {
    zarn_core* core = zarn_core_create();
    int32_t singer = zarn_core_add_singer(core, "A");
    Song song;
    song.path = "/media/pair.zip";
    auto identity = std::make_shared<RuzazidZipIdentity>();
    identity->audio = {"song.mp3", 0x1234, 99};
    identity->graphics = {"song.cdg", 0xABCD, 24};
    song.zipIdentity = identity;
    // Added straight to the library because the C entry for adding songs has no argument for a zip
    // identity.
    int32_t songId = core->library.addSong(song);
    // The handle is taken from the current song, so the song has to be made current first.
    ASSERT_EQ(zarn_core_restore_current(core, songId, singer), 1);
    zarn_zip_identity* handle = zarn_core_current_zip_identity(core);
    ASSERT_NE(handle, nullptr);
    zarn_core_free(core);

    // The context is gone by now, so the names and numbers read here must be kept alive by the
    // handle alone.
    zarn_zip_member member{};
    ASSERT_EQ(zarn_zip_identity_member(handle, 1, &member), 1);
    EXPECT_STREQ(member.name, "song.cdg");
    EXPECT_EQ(member.crc32, 0xABCDu);
    EXPECT_EQ(member.bytes, 24u);
    // Indexes 0 and 1 are the audio and graphics members. Index 2 is refused, and the caller's
    // struct must keep what it held.
    zarn_zip_member untouched{"x", 7, 7};
    EXPECT_EQ(zarn_zip_identity_member(handle, 2, &untouched), 0);
    EXPECT_STREQ(untouched.name, "x");
    EXPECT_EQ(zarn_zip_identity_member(nullptr, 0, &member), 0);
    EXPECT_EQ(zarn_zip_identity_member(handle, 0, nullptr), 0);
    zarn_zip_identity_free(handle);
    zarn_zip_identity_free(nullptr);
}

}  // namespace
}  // namespace zarn::core
