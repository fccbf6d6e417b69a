// The CD+G renderer: loading, seeking through checkpoints, pages and the
// page lead, and the RGBA picture with its ink count.
#include "cdg/cdg_renderer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "media_tool_fixture.h"

namespace zarn::core {
namespace {

using testing::TemporaryFolder;
using Packet = std::array<uint8_t, 24>;

// Builds a packet with command 9 and its data from byte 4, at most 16 bytes; omitted data stays
// zero.
Packet graphics(uint8_t instruction, std::vector<uint8_t> data = {}) {
    Packet packet{};
    packet[0] = 9;
    packet[1] = instruction;
    std::memcpy(packet.data() + 4, data.data(), std::min<size_t>(data.size(), 16));
    return packet;
}
Packet preset(uint8_t colour) { return graphics(1, {colour}); }
// All twelve row bytes are 0x3F, so all 72 pixels take the given colour and the colour 0 in the
// first data byte never shows. Passing 38 as the instruction makes it an XOR tile.
Packet tile(uint8_t row, uint8_t column, uint8_t colour = 1, uint8_t instruction = 6) {
    return graphics(instruction, {0, colour, row, column, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
                                  0x3F, 0x3F, 0x3F});
}
// Draws nothing and only takes up time, 1/300 second per packet, so tests use it to space out the
// packets that matter.
const Packet kQuiet{};  // a packet of another subcode channel

// Replaces any file already at the path, which lets a test reuse one name. extraBytes adds a tail
// too short to be a packet. The stream closes on return, so the file is complete before a renderer
// opens it.
void writeFile(const std::filesystem::path& path, const std::vector<Packet>& packets, size_t extraBytes = 0) {
    std::ofstream out(path, std::ios::binary);
    for (const Packet& p : packets) out.write(reinterpret_cast<const char*>(p.data()), p.size());
    out << std::string(extraBytes, '\x5A');
}

// A song-like stream: colour loads, clearing presets, tiles normal and XOR, scrolls.
std::vector<Packet> randomSong(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    // Yields 0 to limit - 1, so limit must be positive and no more than 256 to survive the cast.
    auto byte = [&](int limit) { return static_cast<uint8_t>(random() % limit); };
    std::vector<Packet> packets;
    while (packets.size() < count) {
        // Out of 100 draws, about 2 each become clearing presets, colour tables, scrolls and
        // border presets, 52 become tiles and 40 stay quiet. Roughly one tile in five is XOR,
        // which makes the result depend on what was drawn before and so exposes a skipped or
        // repeated packet.
        const int kind = byte(100);
        if (kind < 2) packets.push_back(preset(byte(16)));
        else if (kind < 4) packets.push_back(graphics(static_cast<uint8_t>(30 + byte(2)), {byte(64), byte(64), byte(64),
                                                                                            byte(64), byte(64), byte(64)}));
        else if (kind < 6) packets.push_back(graphics(byte(2) ? 20 : 24, {byte(16), byte(64), byte(64)}));
        else if (kind < 8) packets.push_back(graphics(2, {byte(16)}));
        else if (kind < 60) packets.push_back(graphics(byte(5) ? 6 : 38, {byte(16), byte(16), byte(18), byte(50),
                                                                           byte(64), byte(64), byte(64), byte(64),
                                                                           byte(64), byte(64), byte(64), byte(64),
                                                                           byte(64), byte(64), byte(64), byte(64)}));
        else packets.push_back(kQuiet);
    }
    return packets;
}

// Comparing the RGBA pixels alone would not be enough: two colour indices can share one RGB value
// and look equal now, yet differ after a later colour load or XOR tile. Position is not compared,
// so callers check it themselves.
bool samePicture(const CdgRenderer& a, const CdgRenderer& b) {
    return std::memcmp(a.pixels(), b.pixels(), CdgRenderer::kOutputBytes) == 0 &&
           std::memcmp(a.frame(), b.frame(), kCdgFrameBytes) == 0 &&
           std::memcmp(a.palette(), b.palette(), kCdgPaletteBytes) == 0;
}

// Besides bad lengths, this covers things that are not regular files. The link is refused although
// it points at a file that loads.
TEST(CdgRenderer, LoadsOnlyRegularFilesWithWholePackets) {
    TemporaryFolder folder;
    const auto good = folder / "good.cdg";
    writeFile(good, {preset(1), tile(0, 0), kQuiet, kQuiet}, 4);  // 100 bytes: 4 packets and a stray tail
    std::ofstream(folder / "ten.cdg") << std::string(10, 'x');
    std::ofstream(folder / "twentythree.cdg") << std::string(23, 'x');
    std::ofstream(folder / "empty.cdg");
    std::filesystem::create_directory(folder / "folder.cdg");
    std::filesystem::create_symlink(good, folder / "link.cdg");
    // Opening a pipe for reading normally blocks until a writer appears, so a loader that simply
    // opened it would hang this test rather than fail it.
    ASSERT_EQ(mkfifo((folder / "pipe.cdg").c_str(), 0600), 0);
    // The limit itself is still accepted; one byte more is not.
    for (auto [name, size] : {std::pair{"limit.cdg", CdgRenderer::kFileByteLimit},
                              std::pair{"over.cdg", CdgRenderer::kFileByteLimit + 1}}) {
        std::ofstream(folder / name).close();
        std::filesystem::resize_file(folder / name, size);  // sparse, so cheap
    }
    struct Case {
        const char* name;
        bool loads;
        uint64_t packets;
    };
    const Case cases[] = {
        {"good.cdg", true, 4},       {"limit.cdg", true, CdgRenderer::kFileByteLimit / 24},
        {"ten.cdg", false, 0},       {"twentythree.cdg", false, 0},
        {"empty.cdg", false, 0},     {"folder.cdg", false, 0},
        {"link.cdg", false, 0},      {"pipe.cdg", false, 0},
        {"over.cdg", false, 0},      {"missing.cdg", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CdgRenderer renderer;
        // A good song is loaded first so that a failed load is seen to discard it: the packet
        // count falls to 0 and rendering and preparing both refuse, instead of carrying on with
        // the old song.
        ASSERT_TRUE(renderer.loadFile(good));
        EXPECT_EQ(renderer.loadFile(folder / c.name), c.loads);
        EXPECT_EQ(renderer.loaded(), c.loads);
        EXPECT_EQ(renderer.packetCount(), c.packets);
        EXPECT_EQ(renderer.renderTo(1.0), c.loads);
        EXPECT_EQ(renderer.renderToWithPageLead(1.0, 0.1), c.loads);
        EXPECT_EQ(renderer.prepareSeekCheckpoints({}), c.loads);
    }
}

// Before a load every render call answers false and leaves the pixels untouched. The buffer
// already has its full size, 300 * 216 * 4 = 259200 bytes.
TEST(CdgRenderer, StartsEmptyAndRendersNothingBeforeALoad) {
    CdgRenderer renderer;
    EXPECT_FALSE(renderer.renderTo(0));
    EXPECT_FALSE(renderer.renderToWithPageLead(0, 0.25));
    EXPECT_FALSE(renderer.prepareSeekCheckpoints({}));
    EXPECT_EQ(renderer.checkpointInterval(), 1500u);
    EXPECT_EQ(CdgRenderer::pixelsSize(), 259200u);
    // Transparent black until something is composed.
    EXPECT_EQ(std::count(renderer.pixels(), renderer.pixels() + CdgRenderer::kOutputBytes, 0), 259200);
}

TEST(CdgRenderer, RendersThePacketsUpToATime) {
    TemporaryFolder folder;
    const auto path = folder / "song.cdg";
    writeFile(path, randomSong(3000, 11));
    CdgRenderer renderer;
    ASSERT_TRUE(renderer.loadFile(path));
    // The position counts applied packets: the whole part of seconds * 300, plus 1, capped at the
    // song's length. 0.5 s gives 150 + 1 = 151, and 10.0 s would give 3001 but stops at 3000.
    struct Case {
        const char* name;
        double seconds;
        uint64_t position;
    };
    const Case cases[] = {
        {"time 0 applies the first packet", 0.0, 1},
        {"just before the second slot", 1.0 / 300 - 1e-9, 1},
        {"half a second", 0.5, 151},
        {"negative counts as 0", -3.0, 1},
        {"NaN counts as 0", std::nan(""), 1},
        {"infinity counts as 0", INFINITY, 1},
        {"the last slot", 9.999, 3000},
        {"the end", 10.0, 3000},
        {"beyond the end", 1e9, 3000},
    };
    // One renderer goes through all the cases, so it also moves backwards, for example from 151 to
    // 1. Each stop must equal a fresh renderer that went there directly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(renderer.renderTo(c.seconds));
        EXPECT_EQ(renderer.position(), c.position);
        CdgRenderer fresh;
        ASSERT_TRUE(fresh.loadFile(path));
        ASSERT_TRUE(fresh.renderTo(c.seconds));
        EXPECT_TRUE(samePicture(renderer, fresh));
    }
}

TEST(CdgRenderer, GoingBackWithoutACheckpointRestartsFromABlankFrame) {
    TemporaryFolder folder;
    const auto path = folder / "song.cdg";
    // The first packet is quiet, so time 0 must show none of what follows. The colour load turns
    // colour 0 white, which makes a palette that was not reset visible, and 200 packets are too
    // few to reach the first checkpoint at 1500.
    std::vector<Packet> packets = {kQuiet, graphics(30, {0x3F, 0x3F}), preset(15), tile(3, 3, 2)};
    packets.resize(200, kQuiet);
    writeFile(path, packets);
    CdgRenderer renderer;
    ASSERT_TRUE(renderer.loadFile(path));
    ASSERT_TRUE(renderer.renderTo(100));
    ASSERT_EQ(renderer.frame()[0], 15);
    ASSERT_TRUE(renderer.renderTo(0));
    EXPECT_EQ(renderer.position(), 1u);
    EXPECT_EQ(std::count(renderer.frame(), renderer.frame() + kCdgFrameBytes, 0), 64800);
    // The palette expected at the start of a song; entry 15 occupies bytes 45 to 47.
    const std::array<uint8_t, 48> palette = [] {
        std::array<uint8_t, 48> p{};
        p[45] = p[46] = p[47] = 255;  // colour 15 white, all else black
        return p;
    }();
    EXPECT_EQ(std::memcmp(renderer.palette(), palette.data(), 48), 0);
    const uint8_t black[4] = {0, 0, 0, 255};
    // Once composed, black is opaque: alpha is 255, unlike the transparent buffer of a renderer
    // that has loaded nothing.
    EXPECT_EQ(std::memcmp(renderer.pixels() + 4 * 12345, black, 4), 0);
}

// Checkpoints may only make seeking cheaper, never alter the picture, so each jump is compared
// with a plain run from the start.
TEST(CdgRenderer, SeeksAnywhereAsIfPlayedFromTheStart) {
    TemporaryFolder folder;
    const auto path = folder / "song.cdg";
    writeFile(path, randomSong(20000, 5));
    CdgRenderer seeking;
    ASSERT_TRUE(seeking.loadFile(path));
    ASSERT_TRUE(seeking.prepareSeekCheckpoints({}));
    EXPECT_EQ(seeking.position(), 1u);  // rewound to time 0
    EXPECT_EQ(seeking.checkpointCount(), 13u);  // 1500, 3000, ... 19500
    // Jumps forwards and backwards, onto and just around checkpoints.
    for (double seconds : {30.0, 4.995, 5.0, 4.99, 61.2, 0.0, 66.66, 65.0, 15.0 - 1.0 / 300, 10.0, 0.2, 40.0}) {
        SCOPED_TRACE(seconds);
        ASSERT_TRUE(seeking.renderTo(seconds));
        // A new renderer for each target has no prepared checkpoints and only moves forward, so it
        // can serve as the reference.
        CdgRenderer straight;
        ASSERT_TRUE(straight.loadFile(path));
        ASSERT_TRUE(straight.renderTo(seconds));
        ASSERT_EQ(seeking.position(), straight.position());
        EXPECT_TRUE(samePicture(seeking, straight));
    }
}

// The interval grows with the song to keep the number of stored pictures bounded.
TEST(CdgRenderer, KeepsAtMost128CheckpointsOverALongSong) {
    TemporaryFolder folder;
    const auto path = folder / "long.cdg";
    writeFile(path, std::vector<Packet>(200000, kQuiet));
    CdgRenderer renderer;
    ASSERT_TRUE(renderer.loadFile(path));
    EXPECT_EQ(renderer.checkpointInterval(), 1563u);  // ceil(200000 / 128)
    ASSERT_TRUE(renderer.prepareSeekCheckpoints({}));
    // 127 * 1563 = 198501 still lies inside the song, while 128 * 1563 = 200064 is past its 200000
    // packets.
    EXPECT_EQ(renderer.checkpointCount(), 127u);
    ASSERT_TRUE(renderer.renderTo(1e9));  // ordinary rendering past the last one adds no 129th
    EXPECT_LE(renderer.checkpointCount(), 128u);
}

TEST(CdgRenderer, PreparingStopsWhenCancelled) {
    TemporaryFolder folder;
    const auto path = folder / "song.cdg";
    writeFile(path, randomSong(9000, 3));
    struct Case {
        const char* name;
        int answerTrueAtCall;  // 0: never
        bool prepared;
        size_t checkpoints;
    };
    // Asked at 0, 1500, ..., 7500 and once more at the end: 7 calls; checkpoints at 1500 to 9000.
    const Case cases[] = {{"at once", 1, false, 0},
                          {"after two stretches", 3, false, 2},
                          {"only at the very end", 7, false, 6},
                          {"never", 0, true, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CdgRenderer renderer;
        ASSERT_TRUE(renderer.loadFile(path));
        int calls = 0;
        // The callback says true at one chosen call only, so preparing must stop at the first true
        // and not ask again. On call 3 it has reached packet 3000 and stored two checkpoints. A
        // true on call 7 still counts as cancelled, although all six are already there.
        EXPECT_EQ(renderer.prepareSeekCheckpoints([&] { return ++calls == c.answerTrueAtCall; }), c.prepared);
        EXPECT_EQ(renderer.checkpointCount(), c.checkpoints);
        // Whether it finished or was cancelled, preparing leaves the renderer at time 0, with the
        // first packet applied.
        EXPECT_EQ(renderer.position(), 1u);
    }
}

// A batch continues from the current position, which is 0 right after a load, and must hold 1 to
// 1500 packets that are still left in the song. After the first 1500 only 500 remain, so 501
// throws, and the position shows that a refused batch applied nothing.
TEST(CdgRenderer, BatchesMustFitTheRestOfTheSong) {
    TemporaryFolder folder;
    const auto path = folder / "song.cdg";
    writeFile(path, std::vector<Packet>(2000, kQuiet));
    CdgRenderer renderer;
    ASSERT_TRUE(renderer.loadFile(path));
    EXPECT_THROW(renderer.applyPacketBatch(0), std::out_of_range);
    EXPECT_THROW(renderer.applyPacketBatch(1501), std::out_of_range);
    renderer.applyPacketBatch(1500);
    EXPECT_THROW(renderer.applyPacketBatch(501), std::out_of_range);
    EXPECT_EQ(renderer.position(), 1500u);
    renderer.applyPacketBatch(500);
    EXPECT_EQ(renderer.position(), 2000u);
}

TEST(CdgRenderer, FindsPagesWhereTheScreenIsClearedAndRedrawn) {
    struct Step {
        uint64_t at;
        Packet packet;
    };
    // Pages are pairs of the first clearing preset and one past the last tile, so a tile at 40
    // ends its page at 41.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::pair<uint64_t, uint64_t>> pages;
    };
    // The 30-packet limit runs from tile to tile: 10, 40, 70 continues, while 10, 41 has a gap of
    // 31 and ends the page at 11. It does not apply between the preset and the first tile, which
    // may be 100 apart. In the 75-packet case the second page would end at 82, only 71 after 11,
    // and is dropped.
    const Case cases[] = {
        {"presets 10 apart are one clearing", {{0, preset(0)}, {10, preset(0)}, {20, tile(0, 0)}, {40, tile(1, 0)}},
         {{0, 41}}},
        {"presets 100 apart start two pages",
         {{0, preset(0)}, {5, tile(0, 0)}, {100, preset(0)}, {200, tile(0, 0)}},
         {{0, 6}, {100, 201}}},
        {"a page without tiles is dropped", {{0, preset(0)}, {200, preset(0)}, {300, tile(0, 0)}}, {{200, 301}}},
        {"tiles after a quiet stretch do not extend the page",
         {{0, preset(0)}, {10, tile(0, 0)}, {41, tile(0, 1)}, {60, tile(0, 2)}},
         {{0, 11}}},
        {"tiles within 30 packets keep extending it",
         {{0, preset(0)}, {10, tile(0, 0)}, {40, tile(0, 1)}, {70, tile(0, 2)}},
         {{0, 71}}},
        {"an XOR tile closes the page", {{0, preset(0)}, {10, tile(0, 0)}, {12, tile(0, 0, 1, 38)}, {14, tile(0, 1)}},
         {{0, 11}}},
        {"a page ending within 75 packets of the last is not kept",
         {{0, preset(0)}, {10, tile(0, 0)}, {80, preset(0)}, {81, tile(0, 0)}, {400, preset(0)}, {500, tile(0, 0)}},
         {{0, 11}, {400, 501}}},
        {"tiles before any preset are no page", {{0, tile(0, 0)}, {100, tile(0, 1)}}, {}},
    };
    TemporaryFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Steps must be listed in rising order, because the last one sets the length of the song
        // and the others are written without a range check.
        std::vector<Packet> packets(c.steps.back().at + 20, kQuiet);
        for (const Step& s : c.steps) packets[s.at] = s.packet;
        writeFile(folder / "pages.cdg", packets);
        CdgRenderer renderer;
        ASSERT_TRUE(renderer.loadFile(folder / "pages.cdg"));
        std::vector<std::pair<uint64_t, uint64_t>> found;
        for (const CdgPage& page : renderer.pages()) found.emplace_back(page.firstPacket, page.endPacket);
        EXPECT_EQ(found, c.pages);
    }
}

TEST(CdgRenderer, PageLeadShowsAPageFinishedNearTheEndOfItsDrawing) {
    TemporaryFolder folder;
    std::vector<Packet> packets(7000, kQuiet);
    packets[0] = preset(0);
    // Tiles come every 20 packets, inside the 30 that keep a page open. The extra tile at 2999
    // puts the page's end at exactly 3000; the second page is built the same way to end at 6000.
    for (uint64_t i = 100; i < 3000; i += 20) packets[i] = tile(0, 0);
    packets[2999] = tile(1, 1);
    packets[3100] = preset(0);
    for (uint64_t i = 3200; i < 6000; i += 20) packets[i] = tile(0, 0);
    packets[5999] = tile(1, 1);
    writeFile(folder / "pages.cdg", packets);
    CdgRenderer renderer;
    ASSERT_TRUE(renderer.loadFile(folder / "pages.cdg"));
    ASSERT_EQ(renderer.pages().size(), 2u);
    ASSERT_EQ(renderer.pages()[0].endPacket, 3000u);
    ASSERT_EQ(renderer.pages()[1].endPacket, 6000u);
    struct Case {
        const char* name;
        double seconds, lead;
        uint64_t position;
    };
    // At 19.0 s packet 5700 is due. A quarter of the 3000 packets between the two page ends is
    // 750, so the lead begins at 5250 and the finished page is shown, position 6000. With 0.05 it
    // begins only at 5850, so the normal 5701 stands. For the first page the stretch starts at 0,
    // and its last quarter at 2250.
    const Case cases[] = {
        {"inside the last quarter of 3000..6000", 19.0, 0.25, 6000},
        {"before it", 17.0, 0.25, 5101},
        {"a lead of 1 acts as 0.25", 19.0, 1.0, 6000},
        {"a lead of -1 acts as 0", 19.0, -1.0, 5701},
        {"a NaN lead acts as 0", 19.0, std::nan(""), 5701},
        {"a small lead only reaches the last stretch", 19.0, 0.05, 5701},
        {"first page, from time 0", 9.0, 0.25, 3000},
        {"first page, before its last quarter", 7.0, 0.25, 2101},
        {"after the last page", 21.0, 0.25, 6301},
    };
    // The same renderer serves every case, so after showing a page early it must be able to go
    // back: the second case drops from 6000 to 5101.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(renderer.renderToWithPageLead(c.seconds, c.lead));
        EXPECT_EQ(renderer.position(), c.position);
    }
}

TEST(CdgRenderer, ComposesRgbaAndCountsInkAgainstTheCommonestColour) {
    TemporaryFolder folder;
    // Colours 1 and 2 are both red: their pixels count as one colour.
    const Packet colours = graphics(30, {0x00, 0x00, 0x3C, 0x00, 0x3C, 0x00, 0x03, 0x30});
    // Each packet adds one change to the picture. Colour 0 stays black and colour 3 is green, so
    // after the clear the tiles stand out from a green background.
    std::vector<Packet> packets = {colours, preset(3), tile(0, 0, 1), tile(0, 1, 2), tile(1, 0, 0), kQuiet,
                                   preset(1)};
    writeFile(folder / "ink.cdg", packets);
    CdgRenderer renderer;
    ASSERT_TRUE(renderer.loadFile(folder / "ink.cdg"));
    struct Case {
        const char* name;
        uint64_t packets;
        uint64_t ink;
        bool newPicture;
    };
    // Ink is the number of pixels that are not in the commonest colour. A tile is 6 * 12 = 72
    // pixels, so three tiles on green make 216; black ones count too, since only the background is
    // left out. Clearing to red leaves a single colour and no ink.
    const Case cases[] = {
        {"colour table only: still all black", 1, 0, false},
        {"cleared to green", 2, 0, true},
        {"one red tile", 3, 72, true},
        {"a second red tile in the twin colour", 4, 144, true},
        {"a black tile", 5, 216, true},
        {"a quiet packet changes no pixel", 6, 216, false},
        {"cleared to red again", 7, 0, true},
    };
    uint64_t generation = renderer.renderGeneration();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Aims at the middle of a packet's slot, away from rounding at its edges: for 3 packets,
        // 2.5 / 300 s falls in slot 2, so exactly 3 are applied.
        ASSERT_TRUE(renderer.renderTo((static_cast<double>(c.packets) - 0.5) / 300));
        ASSERT_EQ(renderer.position(), c.packets);
        EXPECT_EQ(renderer.inkPixelCount(), c.ink);
        // The generation rises by one when the visible pixels change and otherwise stays, so
        // applying a packet is not enough to raise it.
        EXPECT_EQ(renderer.renderGeneration(), generation + (c.newPicture ? 1 : 0));
        generation = renderer.renderGeneration();
        // Samples 65 of the 64800 pixels. Each must be the palette's three bytes for its index,
        // followed by alpha 255.
        for (uint32_t i = 0; i < kCdgFrameBytes; i += 997) {
            const uint8_t* colour = renderer.palette() + 3 * renderer.frame()[i];
            const uint8_t rgba[4] = {colour[0], colour[1], colour[2], 255};
            ASSERT_EQ(std::memcmp(renderer.pixels() + 4 * i, rgba, 4), 0) << "pixel " << i;
        }
    }
    // One second is far past the seven packets, so the position is already at the end.
    ASSERT_TRUE(renderer.renderTo(1.0));
    EXPECT_EQ(renderer.renderGeneration(), generation);  // nothing new to show
}

}  // namespace
}  // namespace zarn::core
