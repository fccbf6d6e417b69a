// One CD+G graphics packet applied to an indexed frame and its palette.
#pragma once

#include <cstdint>

namespace zarn::core {

inline constexpr uint32_t kCdgPacketBytes = 24;
inline constexpr uint32_t kCdgWidth = 300;
inline constexpr uint32_t kCdgHeight = 216;
inline constexpr uint32_t kCdgFrameBytes = kCdgWidth * kCdgHeight;
inline constexpr uint32_t kCdgPaletteBytes = 48;
inline constexpr uint32_t kCdgPacketsPerSecond = 300;

inline constexpr uint8_t kCdgGraphicsCommand = 9;

enum class CdgInstruction : uint8_t {
    MemoryPreset = 1,
    BorderPreset = 2,
    TileBlock = 6,
    ScrollPreset = 20,
    ScrollCopy = 24,
    LoadColourTableLow = 30,
    LoadColourTableHigh = 31,
    TileBlockXor = 38,
};

inline bool isCdgGraphicsPacket(const uint8_t* packet) noexcept {
    return (packet[0] & 0x3F) == kCdgGraphicsCommand;
}

inline uint8_t cdgInstructionOf(const uint8_t* packet) noexcept { return packet[1] & 0x3F; }

// Applies one 24-byte packet; answers whether frame or palette changed.
// Packets of other commands and unknown instructions change nothing.
bool applyCdgPacket(const uint8_t* packet, uint8_t* frame, uint8_t* palette, uint8_t* scratch) noexcept;

}  // namespace zarn::core
