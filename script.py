import mutagen
f = mutagen.File('huge.ogg')
f.tags['Notes'] = 'a' * 17000000
f.save()
