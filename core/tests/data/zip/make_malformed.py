#!/usr/bin/env python3
"""Writes karaoke ZIP archives that break the archive profile, with Python's
zipfile module, into a folder.

usage: make_malformed.py FOLDER

dotdot.zip       members named ../song.mp3 and ../song.cdg
absolute.zip     members named /karaoke/song.mp3 and /karaoke/song.cdg
duplicate.zip    song.mp3 and SONG.MP3 beside song.cdg
overlap.zip      song.cdg's directory entry points inside song.mp3's data,
                 where a complete local record of song.cdg is stored
audio_limit.zip  an MP3 member of exactly 256 MiB
audio_over.zip   an MP3 member of 256 MiB and one byte
graphics_over.zip  a CDG member of 64 MiB and one byte
expanded_over.zip  members that expand to more than 512 MiB in all

The large members are deflated and then given their uncompressed size in
both the local header and the directory entry, so the archives stay small:
the profile never inflates member data, it only reads the sizes.
"""
import io
import os
import struct
import sys
import zipfile

MIB = 1024 * 1024
CDG = bytes(range(24)) * 100


def write(path, members, method=zipfile.ZIP_STORED):
    claimed = {}
    with zipfile.ZipFile(path, "w", compression=method) as archive:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=(2024, 5, 1, 20, 0, 0))
            info.compress_type = method
            if isinstance(data, int):  # a member of that many bytes
                claimed[name] = data
                data = bytes(4096)
            archive.writestr(info, data)
    if claimed:
        claim_sizes(path, claimed)


def claim_sizes(path, claimed):
    data = bytearray(open(path, "rb").read())
    with zipfile.ZipFile(io.BytesIO(bytes(data))) as archive:
        infos = archive.infolist()
    central = data.index(b"PK\x01\x02")
    for info in infos:
        if info.filename in claimed:
            struct.pack_into("<I", data, info.header_offset + 22, claimed[info.filename])
            struct.pack_into("<I", data, central + 24, claimed[info.filename])
        name_length, extra_length, comment_length = struct.unpack_from("<HHH", data, central + 28)
        central += 46 + name_length + extra_length + comment_length
    open(path, "wb").write(data)


def overlap(path):
    # The local record of song.cdg alone, as zipfile writes it.
    single = io.BytesIO()
    write(single, [("song.cdg", CDG)])
    record = single.getvalue()
    record = record[: record.index(b"PK\x01\x02")]
    write(path, [("song.mp3", record), ("song.cdg", CDG)])
    data = bytearray(open(path, "rb").read())
    central = data.rindex(b"PK\x01\x02")  # the second directory entry: song.cdg
    struct.pack_into("<I", data, central + 42, 30 + len("song.mp3"))
    open(path, "wb").write(data)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    at = lambda name: os.path.join(folder, name)
    write(at("dotdot.zip"), [("../song.mp3", b"ID3" + bytes(50)), ("../song.cdg", CDG)])
    write(at("absolute.zip"), [("/karaoke/song.mp3", b"ID3" + bytes(50)), ("/karaoke/song.cdg", CDG)])
    write(at("duplicate.zip"), [("song.mp3", b"ID3" + bytes(50)), ("SONG.MP3", b"ID3"), ("song.cdg", CDG)])
    overlap(at("overlap.zip"))
    deflated = zipfile.ZIP_DEFLATED
    write(at("audio_limit.zip"), [("song.mp3", 256 * MIB), ("song.cdg", CDG)], deflated)
    write(at("audio_over.zip"), [("song.mp3", 256 * MIB + 1), ("song.cdg", CDG)], deflated)
    write(at("graphics_over.zip"), [("song.mp3", b"ID3" + bytes(50)), ("song.cdg", 64 * MIB + 1)], deflated)
    write(at("expanded_over.zip"),
          [("song.mp3", b"ID3" + bytes(50)), ("song.cdg", CDG), ("video.bin", 300 * MIB), ("extra.bin", 213 * MIB)],
          deflated)


if __name__ == "__main__":
    main()
