#!/usr/bin/env python3
"""Writes a CD+G packet file that uses every graphics instruction.

usage: make_cdg.py OUTPUT [SEED]

The song: colour tables, repeated memory presets, a border, pages of
normal tiles, XOR tiles, scrolls in both forms (no fine offsets, at least
one axis moving, both axes only for the preset form), a transparent-colour
packet and packets of other commands, as karaoke CDG writers lay them out.
"""
import random
import sys

MEMORY_PRESET, BORDER_PRESET, TILE, SCROLL_PRESET, SCROLL_COPY = 1, 2, 6, 20, 24
TRANSPARENT_COLOUR, COLOURS_LOW, COLOURS_HIGH, TILE_XOR = 28, 30, 31, 38


def packet(instruction, data, command=9):
    data = bytes(data) + bytes(16 - len(data))
    return bytes([command, instruction, 0, 0]) + data + bytes(4)


def colour_table(rng):
    data = []
    for _ in range(8):
        r, g, b = rng.randrange(16), rng.randrange(16), rng.randrange(16)
        data += [(r << 2) | (g >> 2), ((g & 3) << 4) | b]
    return data


def main():
    out = sys.argv[1]
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 7)
    packets = [packet(COLOURS_LOW, colour_table(rng)), packet(COLOURS_HIGH, colour_table(rng))]
    packets += [packet(MEMORY_PRESET, [2, repeat]) for repeat in range(16)]
    packets.append(packet(BORDER_PRESET, [5]))
    for page in range(3):
        for _ in range(120):
            instruction = TILE if rng.random() < 0.8 else TILE_XOR
            bits = [rng.randrange(64) for _ in range(12)]
            packets.append(packet(instruction, [rng.randrange(16), rng.randrange(16), rng.randrange(18),
                                                rng.randrange(50)] + bits))
            if rng.random() < 0.3:
                packets.append(bytes(24))  # subcode packets of other channels are all zero
        for form in (SCROLL_PRESET, SCROLL_COPY):
            for h in range(4):
                for v in range(4):
                    # FFmpeg's decoder shows a stale picture for a scroll that
                    # moves on neither axis (which changes nothing) and wraps the
                    # corners of a two-axis scroll copy its own way; the unit
                    # tests cover both, this file leaves them out.
                    moves = (h in (1, 2)) + (v in (1, 2))
                    if moves == 1 or (moves == 2 and form == SCROLL_PRESET):
                        packets.append(packet(form, [rng.randrange(16), h << 4, v << 4]))
        packets.append(packet(TRANSPARENT_COLOUR, [rng.randrange(16)]))
        packets.append(packet(COLOURS_LOW, colour_table(rng)))
        packets.append(packet(MEMORY_PRESET, [rng.randrange(16), 0]))
        packets.append(packet(BORDER_PRESET, [rng.randrange(16)]))
    with open(out, "wb") as f:
        f.write(b"".join(packets))


if __name__ == "__main__":
    main()
