// The CD+G renderer and lyric timeline handles through their C entries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "zarn/cdg_renderer.h"
#include "zarn/lyric_timeline.h"

namespace {

namespace fs = std::filesystem;
using Renderer = std::unique_ptr<zarn_cdg_renderer, decltype(&zarn_cdg_renderer_free)>;
using Timeline = std::unique_ptr<zarn_lyric_timeline, decltype(&zarn_lyric_timeline_free)>;

// The handle is paired with its C free function, so it is released even when an ASSERT leaves the
// test early.
Renderer newRenderer() { return Renderer(zarn_cdg_renderer_create(), zarn_cdg_renderer_free); }

// A CD+G graphics packet: the command byte, the instruction, 16 data bytes.
std::string packet(uint8_t instruction, uint8_t colour) {
    // Starts from 24 zero bytes, the size of one packet. The data bytes begin at index 4, after
    // the command, the instruction and two parity bytes, so the colour goes into the first of
    // them.
    std::string bytes(24, '\0');
    bytes[0] = 9;
    bytes[1] = static_cast<char>(instruction);
    bytes[4] = static_cast<char>(colour);
    return bytes;
}

// Gives each test its own folder holding song.cdg, a small valid stream whose first packets change
// the screen in a known order: black after packet one, white after packet two.
class CdgRendererHandle : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder.
        // Tests within one process reuse the name in turn, since TearDown removes the folder.
        folder = fs::temp_directory_path() / ("zarn-cdg-handle-" + std::to_string(getpid()));
        fs::create_directories(folder);
        // Load a colour table with a bright colour 1, then preset the screen to it.
        std::string colours(24, '\0');
        // A colour entry takes two data bytes, so entry 1 sits at 4 + 2 = 6 and 7. Six set bits in
        // both bytes put its red, green and blue at their maximum.
        colours[0] = 9;
        colours[1] = 30;                       // load colour table entries 0 to 7
        colours[6] = 0x3F, colours[7] = 0x3F;  // entry 1: white
        std::string song = colours + packet(1, 1);
        // Pads the song with 700 empty packets that draw nothing. At 300 packets a second the 702
        // packets last 2.34 seconds, which leaves a stretch to seek in.
        for (int i = 0; i < 700; ++i) song += std::string(24, '\0');
        write("song.cdg", song);
    }
    void TearDown() override { fs::remove_all(folder); }
    void write(const std::string& name, const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before a test loads it. Binary mode keeps bytes that look like line ends unchanged.
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    std::string path(const std::string& name) { return (folder / name).string(); }

    fs::path folder;
};

// The short file is 23 bytes, one less than a packet. The link points to the valid song, so what
// gets it refused is being a link and not its content.
TEST_F(CdgRendererHandle, RefusedFilesLeaveItUnloaded) {
    write("short.cdg", std::string(23, 'x'));
    write("empty.cdg", "");
    fs::create_directory(folder / "folder.cdg");
    fs::create_symlink(folder / "song.cdg", folder / "link.cdg");
    struct Case {
        const char* name;
        std::string file;
    };
    const std::vector<Case> cases = {{"no whole packet", path("short.cdg")},
                                     {"empty file", path("empty.cdg")},
                                     {"a directory", path("folder.cdg")},
                                     {"a symbolic link", path("link.cdg")},
                                     {"missing", path("missing.cdg")},
                                     {"invalid UTF-8", path("\xFF.cdg")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new renderer with the good song loaded. Rendering afterwards
        // then tells whether the failed load kept that song or dropped it.
        Renderer r = newRenderer();
        ASSERT_EQ(zarn_cdg_renderer_load_file(r.get(), path("song.cdg").c_str()), 1);
        EXPECT_EQ(zarn_cdg_renderer_load_file(r.get(), c.file.c_str()), 0);
        // A refused path leaves the loaded song; a failed read unloads it.
        const int stillLoaded = c.file == path("\xFF.cdg") ? 1 : 0;
        EXPECT_EQ(zarn_cdg_renderer_render_to(r.get(), 0), stillLoaded);
    }
    // Without a loaded stream there is nothing to draw or prepare, so these calls answer 0. The
    // null callback is not the cause: the next test passes one with a song loaded and gets 1.
    Renderer fresh = newRenderer();
    EXPECT_EQ(zarn_cdg_renderer_render_to(fresh.get(), 0), 0) << "before any load";
    EXPECT_EQ(zarn_cdg_renderer_render_with_lead(fresh.get(), 0, 0.1), 0);
    EXPECT_EQ(zarn_cdg_renderer_prepare_seek_checkpoints(fresh.get(), nullptr, nullptr), 0);
}

TEST_F(CdgRendererHandle, RendersTheLoadedStream) {
    Renderer r = newRenderer();
    // 300 x 216 pixels at 4 bytes each make 259,200, with the alpha value in the fourth byte, read
    // as pixels[3] below.
    EXPECT_EQ(zarn_cdg_renderer_pixels_size(r.get()), 259200);
    EXPECT_EQ(zarn_cdg_frame_width(r.get()), 300);
    EXPECT_EQ(zarn_cdg_frame_height(r.get()), 216);
    ASSERT_NE(zarn_cdg_renderer_pixels(r.get()), nullptr);
    ASSERT_EQ(zarn_cdg_renderer_load_file(r.get(), path("song.cdg").c_str()), 1);

    // Time 0 applies only the first packet (the colour table): still black.
    ASSERT_EQ(zarn_cdg_renderer_render_to(r.get(), 0), 1);
    // Fetched once and read again after later renders, so the test relies on the renderer keeping
    // one buffer and drawing into it in place.
    const uint8_t* pixels = zarn_cdg_renderer_pixels(r.get());
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[3], 255) << "rendered pixels are opaque";
    const uint64_t revision = zarn_cdg_renderer_frame_revision(r.get());
    // One packet lasts 1/300 second, so this time reaches the second packet, the preset, and no
    // further.
    ASSERT_EQ(zarn_cdg_renderer_render_to(r.get(), 1.0 / 300), 1);
    EXPECT_EQ(pixels[0], 255) << "the preset painted the screen white";
    EXPECT_GT(zarn_cdg_renderer_frame_revision(r.get()), revision);

    // Back to the start, and leads outside 0..0.25 still render.
    for (double lead : {1.0, -1.0, std::nan("")}) EXPECT_EQ(zarn_cdg_renderer_render_with_lead(r.get(), 0, lead), 1);
    EXPECT_EQ(zarn_cdg_renderer_render_to(r.get(), 1e9), 1) << "beyond the end";
    // The render before this one ran past the end and left the screen white. A black pixel
    // afterwards shows that the renderer went back and rebuilt the picture from the start.
    EXPECT_EQ(zarn_cdg_renderer_render_to(r.get(), -5), 1);
    EXPECT_EQ(pixels[0], 0) << "a negative time counts as 0";

    // A callback that returns nonzero stops the preparation, and the call reports 0. Returning 0,
    // as the next callback does, lets it finish with 1.
    EXPECT_EQ(zarn_cdg_renderer_prepare_seek_checkpoints(r.get(), [](void*) { return 1; }, nullptr), 0);
    int calls = 0;
    EXPECT_EQ(zarn_cdg_renderer_prepare_seek_checkpoints(
                  r.get(),
                  [](void* user) {
                      // A C callback cannot capture, so the counter travels through the user
                      // pointer.
                      ++*static_cast<int*>(user);
                      return 0;
                  },
                  &calls),
              1);
    EXPECT_GT(calls, 0);
    EXPECT_EQ(zarn_cdg_renderer_prepare_seek_checkpoints(r.get(), nullptr, nullptr), 1);
}

// A null handle is answered with 0 or a null pointer instead of being dereferenced, and freeing
// null does nothing.
TEST(CdgRendererNull, AnswersDefaults) {
    EXPECT_EQ(zarn_cdg_renderer_load_file(nullptr, "x.cdg"), 0);
    EXPECT_EQ(zarn_cdg_renderer_render_to(nullptr, 1), 0);
    EXPECT_EQ(zarn_cdg_renderer_pixels(nullptr), nullptr);
    EXPECT_EQ(zarn_cdg_renderer_pixels_size(nullptr), 0);
    EXPECT_EQ(zarn_cdg_frame_width(nullptr), 0);
    EXPECT_EQ(zarn_cdg_renderer_frame_revision(nullptr), 0u);
    EXPECT_EQ(zarn_cdg_renderer_ink_pixel_count(nullptr), 0);
    zarn_cdg_renderer_free(nullptr);
}

// Passes the length separately, so text with a NUL inside reaches the parser whole. In these tests
// profile 1 is LRC timed by line, 2 LRC timed by word, 5 UltraStar and 6 untimed text.
Timeline parse(int32_t profile, const std::string& text) {
    return Timeline(zarn_lyric_timeline_parse(profile, text.data(), text.size()), zarn_lyric_timeline_free);
}

// A refusal still returns a handle, which reports not ok, has no lines and carries the reason. The
// caller therefore has to ask zarn_lyric_timeline_ok rather than test for null, and still has to
// free the handle.
TEST(LyricTimelineHandle, RefusedInputKeepsAHandleWithTheReason) {
    const std::string lrc = "[00:01.00]Hello\n[00:02.50]World\n";
    struct Case {
        const char* name;
        Timeline timeline;
        const char* error;
    };
    // Timeline can be moved but not copied, and an initializer list would copy its elements, so
    // the cases are pushed one by one.
    std::vector<Case> cases;
    cases.push_back({"profile 7", parse(7, lrc), "Unsupported lyric profile"});
    cases.push_back({"profile 0", parse(0, lrc), "Unsupported lyric profile"});
    // One byte above 256 KiB. The next case pairs the same size with an unsupported profile and
    // expects the size message, so size is checked first.
    cases.push_back({"262145 bytes", parse(1, std::string(262145, 'a')), "Invalid lyric input buffer/size"});
    cases.push_back({"too long whatever the profile", parse(9, std::string(262145, 'a')),
                     "Invalid lyric input buffer/size"});
    cases.push_back({"empty", parse(1, ""), "Invalid lyric input buffer/size"});
    // The explicit 13 covers ten characters of time tag plus a, NUL and b. Without it the string
    // would end at the NUL.
    cases.push_back({"NUL in the middle", parse(1, std::string("[00:01.00]a\0b", 13)),
                     "Lyrics require decoded UTF-8 without NUL"});
    cases.push_back({"invalid UTF-8", parse(1, "[00:01.00]\xC3"), "Lyrics require decoded UTF-8 without NUL"});
    // 65,537 bytes are far below the general limit, so this hits the tighter one for untimed text.
    cases.push_back({"untimed above 64 KiB", parse(6, std::string(65537, 'a')), "Invalid untimed lyric text"});
    cases.push_back({"null data", Timeline(zarn_lyric_timeline_parse(1, nullptr, 4), zarn_lyric_timeline_free),
                     "Invalid lyric input buffer/size"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.timeline);
        EXPECT_EQ(zarn_lyric_timeline_ok(c.timeline.get()), 0);
        EXPECT_STREQ(zarn_lyric_timeline_error(c.timeline.get()), c.error);
        EXPECT_EQ(zarn_lyric_timeline_line_count(c.timeline.get()), 0);
    }
    EXPECT_STREQ(zarn_lyric_timeline_error(nullptr), "Lyric handle unavailable");
    EXPECT_EQ(zarn_lyric_timeline_ok(nullptr), 0);
    EXPECT_STREQ(zarn_lyric_timeline_profile(nullptr), "");
}

// Reads accepted timelines through the C views: indexes start at 0, and one below the first or
// just past the last is answered with 0.
TEST(LyricTimelineHandle, ReadsLinesAndWords) {
    Timeline lrc = parse(1, "[00:01.00]Hello\n[00:02.50]World\n");
    ASSERT_EQ(zarn_lyric_timeline_ok(lrc.get()), 1) << zarn_lyric_timeline_error(lrc.get());
    EXPECT_STREQ(zarn_lyric_timeline_profile(lrc.get()), "lrc-line");
    ASSERT_EQ(zarn_lyric_timeline_line_count(lrc.get()), 2);
    zarn_lyric_line_view line{};
    ASSERT_EQ(zarn_lyric_timeline_line(lrc.get(), 1, &line), 1);
    EXPECT_EQ(line.startMs, 2500);
    EXPECT_STREQ(line.text, "World");
    EXPECT_EQ(zarn_lyric_timeline_line(lrc.get(), 2, &line), 0);
    EXPECT_EQ(zarn_lyric_timeline_line(lrc.get(), -1, &line), 0);
    EXPECT_EQ(zarn_lyric_timeline_line(lrc.get(), 0, nullptr), 0);
    // A marker value shows that a timeline without an end leaves the caller's variable alone.
    int64_t end = 77;
    EXPECT_EQ(zarn_lyric_timeline_end_ms(lrc.get(), &end), 0);
    EXPECT_EQ(end, 77) << "left unchanged";
    EXPECT_EQ(zarn_lyric_timeline_start_ms(lrc.get()), 0);

    Timeline words = parse(2, "[00:01.00]<00:01.00>Hel<00:01.40>lo<00:02.00>\n");
    ASSERT_EQ(zarn_lyric_timeline_ok(words.get()), 1) << zarn_lyric_timeline_error(words.get());
    ASSERT_EQ(zarn_lyric_timeline_line(words.get(), 0, &line), 1);
    // Word 1 is read below, so two words are the least that will do.
    ASSERT_GE(line.wordCount, 2u);
    zarn_lyric_word_view word{};
    ASSERT_EQ(zarn_lyric_timeline_word(words.get(), 0, 1, &word), 1);
    EXPECT_EQ(word.startMs, 1400);
    EXPECT_STREQ(word.text, "lo");
    EXPECT_EQ(zarn_lyric_timeline_word(words.get(), 0, static_cast<int32_t>(line.wordCount), &word), 0);
    EXPECT_EQ(zarn_lyric_timeline_word(words.get(), 0, -1, &word), 0);

    // Untimed text is not split at line feeds: two written lines stay one timeline line, with
    // neither an end nor words.
    Timeline untimed = parse(6, "All the words\nat once");
    ASSERT_EQ(zarn_lyric_timeline_ok(untimed.get()), 1);
    EXPECT_STREQ(zarn_lyric_timeline_profile(untimed.get()), "id3-uslt-untimed");
    ASSERT_EQ(zarn_lyric_timeline_line_count(untimed.get()), 1);
    ASSERT_EQ(zarn_lyric_timeline_line(untimed.get(), 0, &line), 1);
    EXPECT_STREQ(line.text, "All the words\nat once");
    EXPECT_FALSE(line.hasEnd);
    EXPECT_EQ(line.wordCount, 0u);

    Timeline song =
        parse(5, "#TITLE:T\n#ARTIST:A\n#MP3:song.mp3\n#BPM:300\n#GAP:1000\n#END:9000\n: 0 4 5 Hel\n: 4 4 7 lo\nE\n");
    ASSERT_EQ(zarn_lyric_timeline_ok(song.get()), 1) << zarn_lyric_timeline_error(song.get());
    // Here the end comes from the END header, in milliseconds, not from the last note.
    ASSERT_EQ(zarn_lyric_timeline_end_ms(song.get(), &end), 1);
    EXPECT_EQ(end, 9000);
    ASSERT_EQ(zarn_lyric_timeline_word(song.get(), 0, 1, &word), 1);
    EXPECT_TRUE(word.hasPitch);
    EXPECT_EQ(word.pitch, 7);
}

TEST(LyricTimelineHandle, SyltSegments) {
    // count is passed apart from the vector, so a case can claim a number that differs from what
    // it holds, such as 0 for two segments.
    auto sylt = [](const std::vector<zarn_sylt_segment>& segments, int32_t count, int32_t format, int32_t content) {
        return Timeline(zarn_lyric_timeline_parse_sylt(segments.empty() ? nullptr : segments.data(), count, format,
                                                       content),
                        zarn_lyric_timeline_free);
    };
    const std::vector<zarn_sylt_segment> good = {{0, "Hel", 3}, {400, "lo", 2}};
    struct Case {
        const char* name;
        Timeline timeline;
        const char* error;  // null: accepted
    };
    std::vector<Case> cases;
    cases.push_back({"two segments", sylt(good, 2, 2, 1), nullptr});
    cases.push_back({"count 0", sylt(good, 0, 2, 1), "Invalid SYLT segment count"});
    cases.push_back({"count 4097", sylt(std::vector<zarn_sylt_segment>(4097, {0, "a", 1}), 4097, 2, 1),
                     "Invalid SYLT segment count"});
    cases.push_back({"null text with a length", sylt({{0, nullptr, 2}}, 1, 2, 1), "Invalid SYLT text buffer/size"});
    std::string big(40000, 'a');
    // Each text of 40,000 bytes would fit alone. Together they make 80,000, above 65,536, so the
    // limit applies to the sum.
    cases.push_back({"texts above 64 KiB", sylt({{0, big.c_str(), big.size()}, {1, big.c_str(), big.size()}}, 2, 2, 1),
                     "Invalid SYLT text buffer/size"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.timeline);
        // Accepted cases are split off because they have no message to compare; they check the
        // profile name instead.
        if (c.error == nullptr) {
            EXPECT_EQ(zarn_lyric_timeline_ok(c.timeline.get()), 1) << zarn_lyric_timeline_error(c.timeline.get());
            EXPECT_STREQ(zarn_lyric_timeline_profile(c.timeline.get()), "id3-sylt-milliseconds");
        } else {
            EXPECT_STREQ(zarn_lyric_timeline_error(c.timeline.get()), c.error);
        }
    }
    // The parser's own refusals: a timestamp format other than milliseconds,
    // times that go backwards.
    EXPECT_EQ(zarn_lyric_timeline_ok(sylt(good, 2, 1, 1).get()), 0);
    EXPECT_EQ(zarn_lyric_timeline_ok(sylt({{400, "a", 1}, {0, "b", 1}}, 2, 2, 1).get()), 0);
    // The temporary handle lives until the comparison is done, so the message is read before it is
    // freed.
    EXPECT_STRNE(zarn_lyric_timeline_error(sylt(good, 2, 1, 1).get()), "");
}

}  // namespace
