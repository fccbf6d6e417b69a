/*
 * Checks how the raw fields of a remote request become display labels and cleaned texts, first
 * through the C++ projection and then through the C entry with its views and handle. Labels fall
 * back from one field to the next until one has visible text, and cleaning cuts, trims and drops
 * control units. The C entry must refuse bad views before producing a handle, and a handle it does
 * return has to be freed by the caller. The last test covers turning a double into an unsigned
 * revision number.
 */
#include "document_operations/remote_request.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "zarn/remote_request.h"

namespace zarn::core {
namespace {

// Gives readable failure messages. It is lossy, since each unit from 0x80 up becomes '?', so
// different texts can compare equal here and the exact UTF-16 comparison is still needed beside
// it.
std::string narrow(const std::u16string& s) {
    std::string out;
    for (char16_t u : s) out += u < 0x80 ? static_cast<char>(u) : '?';
    return out;
}

// The singer label tries singer, then requestedBy, then "Remote"; it does not use requester, which
// only the requester label falls back to. The title label tries title, song, query, path stem and
// finally the song id when that is not 0.
TEST(RemoteRequest, LabelsAndCleanedTexts) {
    const std::u16string long200(200, u't');
    const std::u16string bell = u"Pat\x07";
    const std::u16string bellUnpaired = std::u16string(u"Pat\x07") + char16_t(0xDC00);
    struct Case {
        const char* name;
        RemoteRequestFields in;
        int32_t songId;
        ProjectedRemoteRequest out;
    };
    // Fields left out of a row stay empty. A title of 200 units is cut to 160 for the label but to
    // 120 for the request text. The path stem keeps its outer spaces, and neither it nor the song
    // id feeds the request text. In the artist row, 0x3000 is the ideographic space, so trimming
    // has to cover more than ASCII blanks.
    const Case cases[] = {
        {"no singer: requester named by the server", {.requester = u"Pat", .title = u"Hello"}, 0,
         {u"Remote", u"Pat", u"", u"Hello", u"", u"", u"Hello", u"Pat"}},
        {"no names at all", {.title = u"Hello"}, 0, {u"Remote", u"Remote", u"", u"Hello", u"", u"", u"Hello", u""}},
        {"requestedBy when the singer is blank", {.singer = u"  \t", .requestedBy = u" Sam ", .requester = u"Pat"}, 0,
         {u"Sam", u"Sam", u"", u"", u"", u"", u"", u"Pat"}},
        {"singer first", {.singer = u"Ana", .requestedBy = u"Sam", .requester = u"Pat"}, 0,
         {u"Ana", u"Ana", u"", u"", u"", u"", u"", u"Pat"}},
        {"title of 200 units", {.title = long200}, 0,
         {u"Remote", u"Remote", u"", std::u16string(160, u't'), u"", u"", std::u16string(120, u't'), u""}},
        {"song then query", {.song = u" ", .query = u"abba"}, 0,
         {u"Remote", u"Remote", u"", u"abba", u"", u"", u"", u""}},
        {"path stem when nothing else", {.pathStem = u" Hello ", .path = u"C:/Music/ Hello .mp3"}, 0,
         {u"Remote", u"Remote", u"", u" Hello ", u"", u"C:/Music/ Hello .mp3", u"", u""}},
        {"song id when nothing else", {}, 42, {u"Remote", u"Remote", u"", u"Song 42", u"", u"", u"", u""}},
        {"no song id", {}, 0, {u"Remote", u"Remote", u"", u"", u"", u"", u"", u""}},
        {"a control unit is dropped", {.singer = bell}, 0,
         {u"Pat", u"Pat", u"", u"", u"", u"", u"", u""}},
        {"damaged text keeps its controls", {.singer = bellUnpaired}, 0,
         {bellUnpaired, bellUnpaired, u"", u"", u"", u"", u"", u""}},
        {"tag cut to six units", {.tag = u"VIP-GUEST"}, 0,
         {u"Remote", u"Remote", u"VIP-GU", u"", u"", u"", u"", u""}},
        {"artist cleaned", {.artist = u"\x3000Queen\x1f\n"}, 0,
         {u"Remote", u"Remote", u"", u"", u"Queen", u"", u"", u""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectedRemoteRequest p = projectRemoteRequest(c.in, c.songId);
        EXPECT_EQ(narrow(p.singerLabel), narrow(c.out.singerLabel));
        EXPECT_EQ(p.singerLabel, c.out.singerLabel);
        EXPECT_EQ(p.requesterLabel, c.out.requesterLabel);
        EXPECT_EQ(p.tag, c.out.tag);
        EXPECT_EQ(narrow(p.titleLabel), narrow(c.out.titleLabel));
        EXPECT_EQ(p.artist, c.out.artist);
        EXPECT_EQ(p.path, c.out.path);
        EXPECT_EQ(p.requestText, c.out.requestText);
        EXPECT_EQ(p.requester, c.out.requester);
    }
}

TEST(RemoteRequest, RequestTextFollowsTheFirstFilledField) {
    // A title of only spaces still chooses the title for the request text,
    // while the label falls through to the song.
    ProjectedRemoteRequest p = projectRemoteRequest({.title = u"   ", .song = u"Africa"}, 0);
    EXPECT_EQ(p.titleLabel, u"Africa");
    EXPECT_EQ(p.requestText, u"");
}

TEST(RemoteRequest, CleaningCutsBeforeItLooks) {
    // An unpaired surrogate past unit 160 does not stop the cleaning of
    // the first 160 units.
    std::u16string singer = u"Pat\x07" + std::u16string(170, u'a');
    singer[165] = char16_t(0xD800);
    ProjectedRemoteRequest p = projectRemoteRequest({.singer = singer}, 0);
    // The input has 174 units. The cut at 160 leaves "Pat", the bell and 156 letters, and dropping
    // the bell leaves 159 units. Had the surrogate at index 165 been seen first, the bell would
    // have stayed.
    EXPECT_EQ(p.singerLabel, u"Pat" + std::u16string(156, u'a'));
}

TEST(RemoteRequest, RefusesBrokenCalls) {
    RemoteRequestTexts texts{};
    RemoteRequestProjection out{};
    EXPECT_EQ(zarn_lib_remote_request_project(nullptr, 0, &out), nullptr);
    EXPECT_EQ(zarn_lib_remote_request_project(&texts, 0, nullptr), nullptr);
    texts.title = Utf16View{nullptr, 4};
    EXPECT_EQ(zarn_lib_remote_request_project(&texts, 0, &out), nullptr);
    // Writing the result would overwrite the text still being read, so overlap between input and
    // output is refused.
    texts.title = Utf16View{reinterpret_cast<const char16_t*>(&out), 2};
    EXPECT_EQ(zarn_lib_remote_request_project(&texts, 0, &out), nullptr) << "a view inside the output record";
    // 2^62 units of two bytes are 2^63 bytes, more than a signed 64-bit length can hold. The count
    // has to be refused before the data is touched.
    texts.title = Utf16View{u"x", uint64_t{1} << 62};
    EXPECT_EQ(zarn_lib_remote_request_project(&texts, 0, &out), nullptr);
    // The other views are still null with a count of zero, which is accepted as empty text.
    texts.title = Utf16View{u"x", 1};
    zarn_remote_request* handle = zarn_lib_remote_request_project(&texts, 0, &out);
    ASSERT_NE(handle, nullptr);
    // A view is only a pointer and a count, so the text is copied out before the handle is freed.
    EXPECT_EQ(std::u16string(out.titleLabel.data, out.titleLabel.count), u"x");
    zarn_lib_remote_request_free(handle);
    zarn_lib_remote_request_free(nullptr);
}

// Fractions are cut off, and values outside the unsigned range give 0 instead of the nearest
// limit. The range has to be tested before the cast, because converting such a double is
// undefined. 18446744073709549568 is 2^64 - 2048, the largest double below 2^64, and must survive
// exactly.
TEST(RemoteRequest, LibraryRevisionFromANumber) {
    struct Case {
        double x;
        uint64_t value;
    };
    const Case cases[] = {
        {12.9, 12},
        {0.0, 0},
        {-0.0, 0},
        {-1.0, 0},
        {-0.5, 0},
        {18446744073709551616.0, 0},
        {18446744073709549568.0, 18446744073709549568u},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(unsignedFromDouble(c.x), c.value) << c.x;
}

}  // namespace
}  // namespace zarn::core
