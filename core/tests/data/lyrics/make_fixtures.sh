#!/usr/bin/env bash
# Regenerates the lyric fixtures that public tools write: SRT converted to
# WebVTT and back by ffmpeg (with the cue times ffprobe reports), and ID3
# SYLT and USLT frames written by python3-mutagen. Needs ffmpeg and
# python3-mutagen (scripts/packages.d/test-lyrics.txt).
set -euo pipefail
cd "$(dirname "$0")"

ffmpeg -loglevel error -y -i srt_source.srt ffmpeg_from_srt.vtt
ffmpeg -loglevel error -y -i ffmpeg_from_srt.vtt ffmpeg_round_trip.srt
# One line per cue: start and duration in milliseconds as ffprobe reports them.
ffprobe -loglevel error -of csv=p=0 -show_entries packet=pts,duration srt_source.srt > ffprobe_srt_cues.csv

/usr/bin/python3 - <<'PY'
from mutagen.id3 import ID3, SYLT, USLT, Encoding
tag = ID3()
tag.add(SYLT(encoding=Encoding.UTF8, lang="eng", format=2, type=1, desc="karaoke",
             text=[("Hel", 0), ("lo\n", 500), ("Wörld", 1000), ("\n", 1800), ("again", 2000)]))
tag.add(USLT(encoding=Encoding.UTF8, lang="eng", desc="", text="First line\nZweite Zeile – ü\n"))
tag.add(USLT(encoding=Encoding.UTF8, lang="deu", desc="lyrics", text="Nur ein Text"))
tag.save("mutagen_lyrics.id3", v2_version=4, padding=lambda info: 0)
PY
