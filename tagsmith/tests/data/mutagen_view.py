# What mutagen reads from an MP3 file, as one JSON document on standard output:
#   mutagen_view.py id3v2 FILE   the basic fields of the leading tag, in the tool's order
#   mutagen_view.py id3v1 FILE   the fields of the 128-byte tail
import json
import sys

from mutagen.id3 import ID3, ParseID3v1


def text(frame):
    # mutagen shows timestamps with a space where the tag stores "T".
    if frame.FrameID == "TDRC":
        return "/".join(str(value).replace(" ", "T") for value in frame.text)
    return "/".join(str(value) for value in frame.text)


def leading(path):
    tag = ID3(path, translate=False)
    frames = {}
    for frame in tag.values():
        frames.setdefault(frame.FrameID, []).append(frame)
    fields = {}
    for key, ids in (("title", ["TIT2"]), ("artist", ["TPE1"]), ("album", ["TALB"]),
                     ("year", ["TDRC", "TYER"]), ("track", ["TRCK"]), ("genre", ["TCON"])):
        for frame_id in ids:
            if frame_id in frames:
                fields[key] = text(frames[frame_id][-1])
    plain = [frame for frame in frames.get("COMM", []) if frame.desc == ""]
    if plain:
        fields["comment"] = text(plain[-1])
    return {"version": "2.%d" % tag.version[1], "fields": fields}


def tail(path):
    with open(path, "rb") as stream:
        data = stream.read()[-128:]
    frames = ParseID3v1(data)
    fields = {}
    for key, frame_id in (("title", "TIT2"), ("artist", "TPE1"), ("album", "TALB"), ("year", "TDRC"),
                          ("comment", "COMM"), ("track", "TRCK")):
        if frame_id in frames and text(frames[frame_id]) != "":
            fields[key] = text(frames[frame_id])
    result = {"fields": fields}
    if "TCON" in frames:
        result["genreCode"] = int(text(frames["TCON"]))
    return result


mode, path = sys.argv[1], sys.argv[2]
json.dump(leading(path) if mode == "id3v2" else tail(path), sys.stdout, ensure_ascii=False)
