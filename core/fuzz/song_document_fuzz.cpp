// Any bytes as a song sidecar: the parse must answer views it owns and no
// longer than the document, never crash.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "zarn/song_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZarnSongDocument out{};
    zarn_song_document* document =
        zarn_lib_song_document_parse(reinterpret_cast<const char*>(data), size, "/m/Song.mp3", 11, &out);
    if (document != nullptr) {
        for (const ZarnByteView& view : {out.artist, out.songTitle, out.mediaPath})
            if (view.length > size || (view.length != 0 && view.data == nullptr)) std::abort();
        if ((out.flags & ~7u) != 0) std::abort();
    }
    zarn_lib_song_document_free(document);
    return 0;
}
