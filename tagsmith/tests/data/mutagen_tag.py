# Tags an MP3 file the way mutagen writes tags: an ID3v2.4 tag with
# non-Latin text, a full timestamp and a plain comment, and an ID3v1 tail
# made from it (mutagen's v1=2).
import sys

from mutagen.id3 import COMM, ID3, TALB, TCON, TDRC, TIT2, TPE1, TRCK

tag = ID3()
tag.add(TIT2(encoding=3, text=["Ünïcode Sång"]))
tag.add(TPE1(encoding=3, text=["Mutagen Artist"]))
tag.add(TALB(encoding=1, text=["Tagged Album"]))
tag.add(TDRC(encoding=3, text=["2024-05-12T10:30:45"]))
tag.add(TRCK(encoding=3, text=["4/12"]))
tag.add(TCON(encoding=3, text=["Pop"]))
tag.add(COMM(encoding=3, lang="eng", desc="", text=["Plain comment"]))
tag.save(sys.argv[1], v2_version=4, v1=2)
