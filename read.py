import sys, mutagen, mutagen.id3
try:
    f = mutagen.File(sys.argv[1])
except Exception:
    f = None
if f is None:
    class F: tags = mutagen.id3.ID3(sys.argv[1])
    f = F()
print((f.tags.version, str(f.tags['TIT2']), str(f.tags['TPE1'])))
