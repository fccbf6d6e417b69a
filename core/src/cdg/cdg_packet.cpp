/*
 * Decodes one CD+G packet and applies it to a frame holding one palette index per byte and a
 * palette of RGB triples. applyCdgPacket filters on the command, picks a routine by instruction
 * and hands it the payload. The preset and tile routines touch only the frame, the colour loads
 * touch only the palette, and scrolling also needs the scratch frame. New indices are masked to
 * four bits, which the renderer relies on when it uses them as table positions. Nothing here
 * measures the buffers, so callers must pass full-sized ones.
 */
#include "cdg/cdg_packet.h"

#include <cstring>

namespace zarn::core {
namespace {

constexpr uint32_t kBorderWidth = 6;
constexpr uint32_t kBorderHeight = 12;
constexpr uint32_t kTileWidth = 6;
constexpr uint32_t kTileHeight = 12;
// Fifty columns of six pixels span the 300-pixel width, so column 49 is the last that fits.
constexpr uint32_t kLastTileColumn = 49;

bool presetMemory(const uint8_t* data, uint8_t* frame) noexcept {
    // The repeat count in data[1] only matters to players that may miss a packet.
    std::memset(frame, data[0] & 0x0F, kCdgFrameBytes);
    return true;
}

bool presetBorder(const uint8_t* data, uint8_t* frame) noexcept {
    const uint8_t colour = data[0] & 0x0F;
    std::memset(frame, colour, kBorderHeight * kCdgWidth);
    std::memset(frame + (kCdgHeight - kBorderHeight) * kCdgWidth, colour, kBorderHeight * kCdgWidth);
    for (uint32_t y = kBorderHeight; y < kCdgHeight - kBorderHeight; ++y) {
        uint8_t* row = frame + y * kCdgWidth;
        std::memset(row, colour, kBorderWidth);
        std::memset(row + kCdgWidth - kBorderWidth, colour, kBorderWidth);
    }
    return true;
}

bool drawTile(const uint8_t* data, uint8_t* frame, bool exclusiveOr) noexcept {
    const uint8_t colours[2] = {static_cast<uint8_t>(data[0] & 0x0F), static_cast<uint8_t>(data[1] & 0x0F)};
    const uint32_t row = data[2] & 0x1F;
    const uint32_t column = data[3] & 0x3F;
    if (column > kLastTileColumn) return false;
    bool drawn = false;
    for (uint32_t i = 0; i < kTileHeight; ++i) {
        const uint32_t y = row * kTileHeight + i;
        if (y >= kCdgHeight) break;
        uint8_t* pixel = frame + y * kCdgWidth + column * kTileWidth;
        const uint8_t bits = data[4 + i];
        for (uint32_t k = 0; k < kTileWidth; ++k) {
            // Bit 5 is the leftmost pixel: a value of 0x20 selects the second colour for pixel 0
            // and the first for the other five.
            const uint8_t colour = colours[(bits >> (5 - k)) & 1];
            pixel[k] = exclusiveOr ? static_cast<uint8_t>((pixel[k] ^ colour) & 0x0F) : colour;
        }
        drawn = true;
    }
    return drawn;
}

// Only bits 4 and 5 choose the move: 0x10 gives +step, 0x20 gives -step, and 0x00 or 0x30 leaves
// the axis alone.
int moveOf(uint8_t command, int step) noexcept {
    switch ((command >> 4) & 3) {
        case 1: return step;
        case 2: return -step;
        default: return 0;
    }
}

// Every new pixel (x, y) comes from the old pixel (x - dx, y - dy); the
// preset form fills what comes from outside the frame, the copy form wraps.
bool scroll(const uint8_t* data, uint8_t* frame, uint8_t* scratch, bool wrap) noexcept {
    const uint8_t fill = data[0] & 0x0F;
    const int dx = moveOf(data[1], static_cast<int>(kTileWidth));
    const int dy = moveOf(data[2], static_cast<int>(kTileHeight));
    if (dx == 0 && dy == 0) return false;
    // Rows are read from this copy, because shifting in place could overwrite source rows that are
    // still to be read.
    std::memcpy(scratch, frame, kCdgFrameBytes);
    const int width = static_cast<int>(kCdgWidth);
    const int height = static_cast<int>(kCdgHeight);
    for (int y = 0; y < height; ++y) {
        uint8_t* out = frame + y * width;
        int sourceRow = y - dy;
        if (wrap) {
            sourceRow = (sourceRow + height) % height;
        } else if (sourceRow < 0 || sourceRow >= height) {
            std::memset(out, fill, kCdgWidth);
            continue;
        }
        const uint8_t* in = scratch + sourceRow * width;
        const int shift = dx < 0 ? -dx : dx;
        if (dx > 0) {
            std::memcpy(out + shift, in, width - shift);
            if (wrap) std::memcpy(out, in + width - shift, shift);
            else std::memset(out, fill, shift);
        } else if (dx < 0) {
            std::memcpy(out, in + shift, width - shift);
            if (wrap) std::memcpy(out + width - shift, in, shift);
            else std::memset(out + width - shift, fill, shift);
        } else {
            std::memcpy(out, in, width);
        }
    }
    return true;
}

bool loadColours(const uint8_t* data, uint8_t* palette, uint32_t firstColour) noexcept {
    for (uint32_t j = 0; j < 8; ++j) {
        const uint8_t high = data[2 * j];
        const uint8_t low = data[2 * j + 1];
        uint8_t* colour = palette + 3 * (firstColour + j);
        colour[0] = static_cast<uint8_t>(((high >> 2) & 0x0F) * 17);
        // Green straddles both bytes: high 0x03 and low 0x10 give 13, stored as 221. The factor 17
        // spreads 0 to 15 evenly over 0 to 255.
        colour[1] = static_cast<uint8_t>((((high & 3) << 2) | ((low >> 4) & 3)) * 17);
        colour[2] = static_cast<uint8_t>((low & 0x0F) * 17);
    }
    return true;
}

}  // namespace

bool applyCdgPacket(const uint8_t* packet, uint8_t* frame, uint8_t* palette, uint8_t* scratch) noexcept {
    if (!isCdgGraphicsPacket(packet)) return false;
    // The routines read at most the 16 bytes that start here.
    const uint8_t* data = packet + 4;
    switch (static_cast<CdgInstruction>(cdgInstructionOf(packet))) {
        case CdgInstruction::MemoryPreset: return presetMemory(data, frame);
        case CdgInstruction::BorderPreset: return presetBorder(data, frame);
        case CdgInstruction::TileBlock: return drawTile(data, frame, false);
        case CdgInstruction::TileBlockXor: return drawTile(data, frame, true);
        case CdgInstruction::ScrollPreset: return scroll(data, frame, scratch, false);
        case CdgInstruction::ScrollCopy: return scroll(data, frame, scratch, true);
        case CdgInstruction::LoadColourTableLow: return loadColours(data, palette, 0);
        case CdgInstruction::LoadColourTableHigh: return loadColours(data, palette, 8);
    }
    return false;
}

}  // namespace zarn::core
