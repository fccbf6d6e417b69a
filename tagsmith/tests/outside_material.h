// MP3 files tagged by outside tools, made once per test run: ffmpeg's
// ID3v2.3 and ID3v2.4 writers (with their ID3v1 tails), mutagen's ID3v2.4
// writer, and a hand-built ID3v2.2 tag; and what mutagen reads from them.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zarn::tagsmith_tool::testing {

struct OutsideMaterial {
    std::string silent;     // MPEG audio without any tag
    std::string ffmpegV3;   // ffmpeg -id3v2_version 3 -write_id3v1 1
    std::string ffmpegV4;   // ffmpeg -id3v2_version 4 -write_id3v1 1
    std::string mutagenV4;  // mutagen, ID3v2.4 and an ID3v1 tail
    std::string legacyV22;  // hand-built ID3v2.2 tag before the audio
};

// Built on first use in a scratch folder that lives until the tests end.
const OutsideMaterial& outsideMaterial();

// What mutagen reads: "id3v2" gives {"version", "fields"} of the leading
// tag, "id3v1" gives {"fields", "genreCode"} of the tail.
nlohmann::ordered_json mutagenView(const std::string& mode, const std::string& path);

// An ID3v2.2 frame: three-letter id, 24-bit size, body.
std::string v22Frame(const std::string& id, const std::string& body);
// An ID3v2 tag of `major` version around `frames`, no header flags.
std::string id3Tag(int major, const std::string& frames);

}  // namespace zarn::tagsmith_tool::testing
