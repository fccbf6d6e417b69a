// The packet batch entry: its view checks and what each instruction draws.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "cdg/cdg_packet.h"
#include "zarn/cdg.h"

namespace zarn::core {
namespace {

// Lays out one 24-byte packet: the command in byte 0, the instruction in byte 1 and up to 16 data
// bytes from byte 4. Whatever is not given stays zero, so graphics(1, {4}) is 9, 1, 0, 0, 4 and
// then zeros. The length limit keeps longer data out of bytes 20 to 23 and inside the array.
std::array<uint8_t, 24> graphics(uint8_t instruction, std::vector<uint8_t> data, uint8_t command = 9) {
    std::array<uint8_t, 24> packet{};
    packet[0] = command;
    packet[1] = instruction;
    std::memcpy(packet.data() + 4, data.data(), std::min<size_t>(data.size(), 16));
    return packet;
}

// Owns the three buffers that the batch entry works on, each zero-filled and of exactly the size
// it accepts. A frame holds one byte per pixel, row after row, and copying a Canvas copies its
// pixels.
struct Canvas {
    std::vector<uint8_t> frame = std::vector<uint8_t>(kCdgFrameBytes);
    std::vector<uint8_t> palette = std::vector<uint8_t>(kCdgPaletteBytes);
    std::vector<uint8_t> scratch = std::vector<uint8_t>(kCdgFrameBytes);

    // A frame where every pixel tells where it is, so any misplaced copy shows.
    static Canvas patterned() {
        Canvas canvas;
        // The value steps by 1 every three columns and by 5 every row, modulo 16. A move of 6
        // columns therefore shifts it by 2 and a move of 12 rows by 60 % 16 = 12, so neither can
        // go unnoticed.
        for (uint32_t y = 0; y < kCdgHeight; ++y)
            for (uint32_t x = 0; x < kCdgWidth; ++x) canvas.frame[y * kCdgWidth + x] = (x / 3 + y * 5) % 16;
        return canvas;
    }
    // Does no range check: x must stay below 300 and y below 216.
    uint8_t at(uint32_t x, uint32_t y) const { return frame[y * kCdgWidth + x]; }

    // Runs a batch of one packet on this canvas, so repeated calls build on the same picture.
    AdmissionResult apply(const std::array<uint8_t, 24>& packet, uint8_t& changed) {
        return zarn_lib_cdg_apply_packets(packet.data(), packet.size(), frame.data(), frame.size(),
                                          palette.data(), palette.size(), scratch.data(), scratch.size(), &changed);
    }
};

// All refusals share one canvas and one change slot. The checks at the end therefore cover every
// case at once: the slot still holds its starting 9 and no pixel has left 0.
TEST(CdgPacketBatch, RefusesBadSizesAndViewsWithoutTouchingTheFrame) {
    // 36024 is 1501 * 24, so the oversized batch has real memory behind its stated length.
    std::vector<uint8_t> packets(36024);
    packets[0] = 9;
    packets[1] = 1;
    packets[4] = 7;  // a memory preset that must not run
    Canvas canvas;
    uint8_t changed = 9;
    struct Case {
        const char* name;
        uint64_t packetBytes, frameBytes, paletteBytes, scratchBytes;
        uint32_t reason;
        uint64_t expected, actual;
    };
    // Each row gets just one size wrong, so expected and actual show which check refused it. The
    // 1501 packets are a whole number of packets and fail on the batch limit instead, yet still
    // report 24 as expected.
    const Case cases[] = {
        {"no packets", 0, 64800, 48, 64800, 8, 24, 0},
        {"25 bytes", 25, 64800, 48, 64800, 8, 24, 25},
        {"1501 packets", 36024, 64800, 48, 64800, 8, 24, 36024},
        {"palette one short", 24, 64800, 47, 64800, 8, 48, 47},
        {"frame one short", 24, 64799, 48, 64800, 8, 64800, 64799},
        {"scratch one long", 24, 64800, 48, 64801, 8, 64800, 64801},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Allocated at the stated size, so the case that is one byte too long describes a real
        // buffer.
        std::vector<uint8_t> scratch(c.scratchBytes);
        AdmissionResult r = zarn_lib_cdg_apply_packets(packets.data(), c.packetBytes, canvas.frame.data(),
                                                       c.frameBytes, canvas.palette.data(), c.paletteBytes,
                                                       scratch.data(), c.scratchBytes, &changed);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.expected, c.expected);
        EXPECT_EQ(r.actual, c.actual);
    }
    // Null or overlapping views: reason 1 with every other field 0.
    uint8_t* frame = canvas.frame.data();
    uint8_t* palette = canvas.palette.data();
    uint8_t* scratch = canvas.scratch.data();
    struct ViewCase {
        const char* name;
        const uint8_t* packets;
        uint8_t *frame, *palette, *scratch, *changed;
    };
    // The sizes are valid here and only the pointers vary. The overlaps are partial on purpose: a
    // palette at frame + 100 covers frame bytes 100 to 147, and palette + 47 is the palette's very
    // last byte.
    const ViewCase viewCases[] = {
        {"null packets", nullptr, frame, palette, scratch, &changed},
        {"null frame", packets.data(), nullptr, palette, scratch, &changed},
        {"null change slot", packets.data(), frame, palette, scratch, nullptr},
        {"scratch is the frame", packets.data(), frame, palette, frame, &changed},
        {"palette inside the frame", packets.data(), frame, frame + 100, scratch, &changed},
        {"change slot inside the palette", packets.data(), frame, palette, scratch, palette + 47},
        {"packets inside the scratch", scratch + 24, frame, palette, scratch, &changed},
    };
    for (const ViewCase& c : viewCases) {
        SCOPED_TRACE(c.name);
        AdmissionResult r =
            zarn_lib_cdg_apply_packets(c.packets, 24, c.frame, 64800, c.palette, 48, c.scratch, 64800, c.changed);
        EXPECT_EQ(r.reason, 1u);
        EXPECT_EQ(r.offset + r.expected + r.actual, 0u);
    }
    EXPECT_EQ(changed, 9);
    EXPECT_EQ(std::count(canvas.frame.begin(), canvas.frame.end(), 0), 64800);
}

// The flag describes the batch as a whole and is written on each accepted call: it starts at 7 and
// must become 0, then 1 when a single packet out of 1500 draws.
TEST(CdgPacketBatch, ReportsWhetherAnyPacketChanged) {
    Canvas canvas;
    std::vector<uint8_t> packets(1500 * 24);
    uint8_t changed = 7;
    auto run = [&](size_t count) {
        return zarn_lib_cdg_apply_packets(packets.data(), count * 24, canvas.frame.data(), 64800,
                                          canvas.palette.data(), 48, canvas.scratch.data(), 64800, &changed);
    };
    ASSERT_EQ(run(1500).reason, 0u);
    EXPECT_EQ(changed, 0);  // all zero packets: no graphics command
    auto preset = graphics(1, {4});
    // Index 1499 is the last slot, so this also shows that a full batch is carried through to its
    // final packet.
    std::memcpy(packets.data() + 1499 * 24, preset.data(), 24);
    ASSERT_EQ(run(1500).reason, 0u);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(canvas.at(299, 215), 4);
}

// Reference for scrolls: new (x, y) from old (x - dx, y - dy), filled or wrapped.
std::vector<uint8_t> scrolled(const std::vector<uint8_t>& old, int dx, int dy, bool wrap, uint8_t fill) {
    // Building a new picture keeps every read on the old one. Moving in place could read pixels
    // that had already been overwritten.
    std::vector<uint8_t> out(old.size());
    for (int y = 0; y < 216; ++y)
        for (int x = 0; x < 300; ++x) {
            // With dx = 6, column 6 reads old column 0, while column 0 asks for column -6, which
            // is outside the picture.
            int sx = x - dx, sy = y - dy;
            if (wrap) {
                // The size is added first because % keeps the sign in C++: -6 % 300 is -6, but (-6
                // + 300) % 300 is 294. One addition is enough as long as a move is no longer than
                // the side.
                sx = (sx + 300) % 300;
                sy = (sy + 216) % 216;
            } else if (sx < 0 || sx >= 300 || sy < 0 || sy >= 216) {
                out[y * 300 + x] = fill;
                continue;
            }
            out[y * 300 + x] = old[sy * 300 + sx];
        }
    return out;
}

TEST(CdgInstructions, ScrollsMoveByWholeTilesAndFillOrWrap) {
    // Bits 4 and 5 of the horizontal and vertical bytes give the direction: 1 is right or down, 2
    // is left or up. 0x15 thus means right and 0x2F left; dx and dy are the resulting moves in
    // pixels.
    struct Case {
        const char* name;
        uint8_t instruction, horizontal, vertical;
        int dx, dy;
    };
    // Fine-offset bits (the low nibble) are set throughout: they must not matter.
    const Case cases[] = {
        {"preset right", 20, 0x15, 0x05, 6, 0},      {"preset left", 20, 0x2F, 0x00, -6, 0},
        {"preset down", 20, 0x03, 0x1B, 0, 12},      {"preset up", 20, 0x00, 0x2F, 0, -12},
        {"preset right and up", 20, 0x10, 0x20, 6, -12}, {"copy right", 24, 0x13, 0x00, 6, 0},
        {"copy left", 24, 0x20, 0x00, -6, 0},        {"copy down", 24, 0x00, 0x17, 0, 12},
        {"copy up", 24, 0x00, 0x20, 0, -12},         {"copy left and down", 24, 0x20, 0x10, -6, 12},
        {"copy right and up", 24, 0x1F, 0x2F, 6, -12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas = Canvas::patterned();
        // The colour byte sent below is 0x1B but the fill expected is 0x0B, so the bits above the
        // low four must be dropped. Instruction 24 wraps and ignores the fill.
        const auto expected = scrolled(canvas.frame, c.dx, c.dy, c.instruction == 24, 0x0B);
        uint8_t changed = 0;
        ASSERT_EQ(canvas.apply(graphics(c.instruction, {0x1B, c.horizontal, c.vertical}), changed).reason, 0u);
        EXPECT_EQ(changed, 1);
        EXPECT_TRUE(canvas.frame == expected);
    }
    // The two named cases: preset right fills columns 0-5, copy right brings 294-299 round to 0-5.
    Canvas preset = Canvas::patterned();
    Canvas copy = Canvas::patterned();
    uint8_t changed = 0;
    preset.apply(graphics(20, {3, 0x10, 0}), changed);
    copy.apply(graphics(24, {3, 0x10, 0}), changed);
    const Canvas original = Canvas::patterned();
    // On row 100 the wrapped columns hold 6 and 7 and the original ones 4 and 5, so a fill of 3
    // cannot be mistaken for either.
    for (uint32_t x = 0; x < 6; ++x) {
        EXPECT_EQ(preset.at(x, 100), 3);
        EXPECT_EQ(copy.at(x, 100), original.at(294 + x, 100));
    }
}

// Direction values 0 and 3 both mean no move: 0x30 and 0x3F carry 3, 0x00 and 0x0A carry 0. With
// neither axis moving, even the filling scroll must leave the edges alone, and the flag must be
// reset from 1 to 0.
TEST(CdgInstructions, ScrollWithoutAMoveIsIgnored) {
    for (uint8_t horizontal : {0x00, 0x30, 0x3F})
        for (uint8_t vertical : {0x00, 0x30, 0x0A})
            for (uint8_t instruction : {20, 24}) {
                SCOPED_TRACE(std::to_string(instruction) + " " + std::to_string(horizontal) + " " +
                             std::to_string(vertical));
                Canvas canvas = Canvas::patterned();
                const auto before = canvas.frame;
                uint8_t changed = 1;
                canvas.apply(graphics(instruction, {5, horizontal, vertical}), changed);
                EXPECT_EQ(changed, 0);
                EXPECT_TRUE(canvas.frame == before);
            }
}

TEST(CdgInstructions, PresetsTilesAndColourTables) {
    struct Case {
        const char* name;
        std::array<uint8_t, 24> packet;
        bool changes;
        // (x, y, index) samples after the packet, on the patterned frame.
        std::vector<std::array<uint32_t, 3>> samples;
    };
    // Six patterns, used twice to make twelve rows: leftmost pixel only, rightmost only, all,
    // none, and the two alternating ones. Mirrored bits or rows drawn in the wrong order would
    // show in the samples.
    const std::vector<uint8_t> rows = {0x20, 0x01, 0x3F, 0, 0x2A, 0x15, 0x20, 0x01, 0x3F, 0, 0x2A, 0x15};
    // Data order is colour 0, colour 1, row, column, then the twelve row bytes, which fills the 16
    // data bytes exactly.
    auto tile = [&](uint8_t instruction, uint8_t row, uint8_t column) {
        std::vector<uint8_t> data = {0x15, 0x1C, row, column};
        data.insert(data.end(), rows.begin(), rows.end());
        return graphics(instruction, data);
    };
    const Canvas p = Canvas::patterned();
    // Tile positions scale by 12 rows and 6 columns: row 17, column 49 starts at (294, 204), while
    // row 18 would start at 216 and column 50 at 300, both outside the frame. Masking turns row
    // 0x21 into 1 and column 0x42 into 2, so that tile starts at (12, 12). Samples next to a
    // painted edge compare with p to show that drawing stops there.
    const Case cases[] = {
        {"memory preset masks the colour, ignores the repeat", graphics(1, {0x1A, 0x0F}), true,
         {{0, 0, 10}, {299, 215, 10}, {150, 100, 10}}},
        {"border preset", graphics(2, {0x37}), true,
         {{0, 0, 7}, {299, 11, 7}, {150, 204, 7}, {5, 100, 7}, {6, 100, p.at(6, 100)}, {294, 12, 7},
          {293, 12, p.at(293, 12)}, {150, 12, p.at(150, 12)}, {150, 203, p.at(150, 203)}}},
        {"tile at row 17 draws rows 204 to 215", tile(6, 17, 49), true,
         // bit 5 - k of each row byte picks colour 1 (0x1C -> 12) over colour 0 (0x15 -> 5)
         {{294, 204, 12}, {295, 204, 5}, {299, 205, 12}, {294, 205, 5}, {297, 206, 12}, {294, 207, 5},
          {294, 215, 5}, {295, 215, 12}, {293, 204, p.at(293, 204)}, {294, 203, p.at(294, 203)}}},
        {"tile row bits above 4 are masked", tile(6, 0x20 | 1, 0x40 | 2), true, {{12, 12, 12}, {13, 12, 5}}},
        {"tile column 50 draws nothing", tile(6, 0, 50), false, {{0, 0, p.at(0, 0)}}},
        {"tile row 18 draws nothing", tile(6, 18, 0), false, {{0, 215, p.at(0, 215)}}},
        {"XOR tile", tile(38, 0, 0), true,
         {{0, 0, p.at(0, 0) ^ 12u}, {1, 0, p.at(1, 0) ^ 5u}, {5, 11, p.at(5, 11) ^ 12u}, {6, 0, p.at(6, 0)}}},
        {"other command", graphics(1, {3}, 8), false, {{0, 0, p.at(0, 0)}}},
        {"command bits above 6 are masked", graphics(1, {3}, 0x40 | 9), true, {{0, 0, 3}}},
        {"transparent colour is not drawn", graphics(28, {3}), false, {{0, 0, p.at(0, 0)}}},
        {"unknown instruction", graphics(3, {3}), false, {{0, 0, p.at(0, 0)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas = Canvas::patterned();
        uint8_t changed = 7;
        ASSERT_EQ(canvas.apply(c.packet, changed).reason, 0u);
        EXPECT_EQ(changed, c.changes ? 1 : 0);
        for (const auto& s : c.samples) EXPECT_EQ(canvas.at(s[0], s[1]), s[2]) << "at " << s[0] << "," << s[1];
    }
}

// Each colour takes two bytes: red and the upper two green bits, then the lower two green bits and
// blue. Colour 3 is sent as 0x16, 0x23, which gives 5, 10 and 3. Each four-bit value is multiplied
// by 17, making 85, 170 and 51, so 15 reaches 255.
TEST(CdgInstructions, ColourTablesLoadFourBitChannels) {
    Canvas canvas;
    uint8_t changed = 0;
    // colour 0: red 15, green 0, blue 0; colour 1: red 0, green 15, blue 0; colour 2: blue 15;
    // colour 3: red 5, green 10 (split over both bytes), blue 3.
    std::vector<uint8_t> data = {0x3C, 0x00, 0x03, 0x30, 0x00, 0x0F, (5 << 2) | (10 >> 2), ((10 & 3) << 4) | 3};
    data.resize(16, 0xFF);  // colours 4-7: every bit set, green's unused bits too
    ASSERT_EQ(canvas.apply(graphics(30, data), changed).reason, 0u);
    EXPECT_EQ(changed, 1);
    // The first 15 palette bytes are colours 0 to 4, and colour 4 is the first of the all-ones
    // entries.
    const std::vector<uint8_t> low(canvas.palette.begin(), canvas.palette.begin() + 15);
    EXPECT_EQ(low, (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 85, 170, 51, 255, 255, 255}));
    EXPECT_EQ(std::count(canvas.palette.begin() + 24, canvas.palette.end(), 0), 24);  // high half untouched
    // Instruction 31 loads the upper eight colours, so its first entry lands at byte 24 (colour
    // 8). 0x04, 0x21 is red 1, green 2, blue 1.
    ASSERT_EQ(canvas.apply(graphics(31, {0x04, 0x21}), changed).reason, 0u);
    EXPECT_EQ((std::vector<uint8_t>(canvas.palette.begin() + 24, canvas.palette.begin() + 27)),
              (std::vector<uint8_t>{17, 34, 17}));
}

}  // namespace
}  // namespace zarn::core
